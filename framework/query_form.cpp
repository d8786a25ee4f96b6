// The query form: its window built from the field rows, and what its buttons do.
#include "framework/query_form.h"

#include <algorithm>
#include <cctype>

#include "framework/error_manager.h"
#include "framework/window_manager.h"
#include "runtime/window/engine.h"
#include "runtime/window/window_model.h"

namespace mivo {
namespace {

// The longest name UsableName accepts, the same width as the name entry's "s60" picture.
constexpr size_t kNameWidth = 60;
constexpr int32_t kRowHeight = 14;
constexpr int32_t kTop = 20;            // first row, under the column headings
constexpr int32_t kValueX = 76, kValueWidth = 110;
constexpr int32_t kLowX = 190, kBoundWidth = 60;
constexpr int32_t kHighX = 254;
constexpr int32_t kSavedX = 320, kSavedWidth = 110;
// The form's full width. OK and Cancel are placed from its right edge: OK at kWidth - 106 and
// Cancel at kWidth - 57.
constexpr int32_t kWidth = 440;

// Strips only the space character at either end. Tabs and other whitespace stay, so a value of
// tabs alone is not blank here.
std::string Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

// Every Entry control gets the 499-character string picture and value type. A caller may overwrite
// both on the returned spec afterwards, as BuildSpec does for the name entry with "s60".
ControlSpec Control(ControlKind kind, int32_t number, Rect rect, std::string text = {}) {
  ControlSpec c;
  c.kind = kind;
  c.number = number;
  c.rect = rect;
  c.text = std::move(text);
  if (kind == ControlKind::Entry) {
    c.picture = "s499";
    c.valueType = {0x12, 499};  // a 499-character string
  }
  return c;
}

// The form's window manager: opens the window, moves values between the rows and the
// entries, and answers the buttons.
class QueryWindow : public WindowManager {
 public:
  // Keeps a reference to the form, so the form must outlive the window. Ask meets this by making
  // the window a local.
  explicit QueryWindow(QueryFormClass& query) : query_(query) {}

  // BuildSpec rebuilds query_.Rows and assigns every control number stored on the form, so those
  // numbers hold only once Init has got past the base Init. A non-benign base result is returned
  // before anything is opened.
  uint8_t Init() override {
    if (const uint8_t result = WindowManager::Init(); result != LevelBenign) return result;
    WindowEngine& engine = *WindowEngine::Current();
    engine.Open(BuildSpec());
    Opened = 1;
    Errors = query_.Errors;
    AddItem(query_.CancelButton, RequestCancelled);
    ShowSaved(std::string());
    if (!query_.Rows.empty()) engine.Select(query_.Rows.front().Middle);
    return LevelBenign;
  }

  // Each button handled here returns LevelNotify so the base class does not act on it. Only OK
  // with no refused value sets RequestCompleted, which is what makes Ask return true.
  uint8_t TakeAccepted() override {
    WindowEngine& engine = *WindowEngine::Current();
    const int32_t accepted = engine.CurrentField();
    if (accepted == query_.OKButton) {
      TakeValues();
      query_.GetFilter();  // shows message 42 for each value that cannot be used
      // Refused names the fields whose values were left out. The form stays open with the first of
      // them focused, so the person can correct it before OK completes.
      if (!query_.Refused.empty()) {
        SelectField(query_.Refused.front());
        return LevelNotify;
      }
      SetResponse(RequestCompleted);
      return LevelNotify;
    }
    if (accepted == query_.ClearButton) {
      query_.ClearQuery();
      ShowValues();
      return LevelNotify;
    }
    if (accepted == query_.MoreButton) {
      ShowBounds(!showingBounds_);
      return LevelNotify;
    }
    if (accepted == query_.SaveButton) {
      Save();
      return LevelNotify;
    }
    if (accepted == query_.UseButton || accepted == query_.SavedList) {  // or a double click
      Use();
      return LevelNotify;
    }
    // Any other accepted control, including Cancel (registered in Init with RequestCancelled),
    // goes to the base window manager.
    return WindowManager::TakeAccepted();
  }

 private:
  // The window as it opens: the values of the query in their entries, the bounds shown
  // when any is given (so that nothing the person sees changes once it is open).
  WindowSpec BuildSpec() {
    // The bounds columns start visible exactly when some field already has a non-blank Low or
    // High.
    showingBounds_ = AnyBound();
    const uint32_t boundsHidden = showingBounds_ ? 0 : control_attr::Hidden;
    WindowSpec spec;
    spec.name = "QueryForm";
    spec.title = QueryFormClass::kCaption;
    spec.font.typeface = "MS Sans Serif";
    spec.font.points = 8;
    // Starts at 0 and add pre-increments it, so controls are numbered 1, 2, 3 in the order they
    // are added. The number add returns is the one stored in Rows and in the button fields.
    int32_t number = 0;
    auto add = [&](ControlKind kind, Rect rect, std::string text = {}) {
      spec.controls.push_back(Control(kind, ++number, rect, std::move(text)));
      return number;
    };
    add(ControlKind::Prompt, {8, 6, 64, 10}, "Field");
    add(ControlKind::Prompt, {kValueX, 6, kValueWidth, 10}, "Value");
    lowHeading_ = add(ControlKind::Prompt, {kLowX, 6, kBoundWidth, 10}, "From");
    // back() is the control just added, so the hidden attribute applies to the "From" heading
    // only.
    spec.controls.back().attributes |= boundsHidden;
    highHeading_ = add(ControlKind::Prompt, {kHighX, 6, kBoundWidth, 10}, "To");
    spec.controls.back().attributes |= boundsHidden;
    // Rows is rebuilt with one entry per field, in Fields order. ShowValues, TakeValues and
    // SelectField rely on Rows[i] belonging to Fields[i].
    query_.Rows.clear();
    int32_t y = kTop;
    for (const QueryField& field : query_.Fields) {
      QueryFormClass::RowControls row;
      row.Prompt = add(ControlKind::Prompt, {8, y + 1, 64, 10},
                       (field.Title.empty() ? field.Name : field.Title) + ":");
      row.Middle = add(ControlKind::Entry, {kValueX, y, kValueWidth, 11}, field.Middle);
      row.Low = add(ControlKind::Entry, {kLowX, y, kBoundWidth, 11}, field.Low);
      spec.controls.back().attributes |= boundsHidden;
      row.High = add(ControlKind::Entry, {kHighX, y, kBoundWidth, 11}, field.High);
      spec.controls.back().attributes |= boundsHidden;
      query_.Rows.push_back(row);
      y += kRowHeight;
    }
    // The rows area is at least six rows tall. With two fields, y = 20 + 28 = 48 and rowsBottom =
    // max(48, 20 + 84) = 104, so the saved list is 104 - 20 - 34 = 50 high. The name entry sits at
    // 74 and Save/Use at 88.
    const int32_t rowsBottom = std::max(y, kTop + 6 * kRowHeight);
    query_.SyntaxLine = add(ControlKind::String, {8, rowsBottom + 2, kSavedX - 16, 20},
                            QueryFormClass::kSyntaxHelp);
    add(ControlKind::Prompt, {kSavedX, 6, kSavedWidth, 10}, "Saved queries:");
    query_.SavedList = add(ControlKind::List, {kSavedX, kTop, kSavedWidth, rowsBottom - kTop - 34});
    spec.controls.back().attributes |= control_attr::VScroll;
    spec.controls.back().format = "110L(2)@s60@";
    query_.NameEntry = add(ControlKind::Entry, {kSavedX, rowsBottom - 30, kSavedWidth, 11});
    spec.controls.back().picture = "s60";
    spec.controls.back().valueType = {0x12, 60};
    spec.controls.back().tip = "The name to save the values under";
    query_.SaveButton = add(ControlKind::Button, {kSavedX, rowsBottom - 16, 53, 14}, "&Save");
    query_.UseButton = add(ControlKind::Button, {kSavedX + 57, rowsBottom - 16, 53, 14}, "&Use");
    // Places the buttons below the syntax line, which spans rowsBottom + 2 to rowsBottom + 22. The
    // window height is then buttonsY + 20.
    const int32_t buttonsY = rowsBottom + 26;
    query_.MoreButton =
        add(ControlKind::Button, {8, buttonsY, 45, 14}, showingBounds_ ? "&Less" : "&More");
    query_.ClearButton = add(ControlKind::Button, {57, buttonsY, 45, 14}, "C&lear");
    query_.OKButton = add(ControlKind::Button, {kWidth - 106, buttonsY, 45, 14}, "OK");
    spec.controls.back().attributes |= control_attr::Default;
    query_.CancelButton = add(ControlKind::Button, {kWidth - 57, buttonsY, 45, 14}, "Cancel");
    spec.rect = {DefaultCoordinate, DefaultCoordinate, kWidth, buttonsY + 20};
    return spec;
  }

  // Writes all three values of each field into their entries, including bounds in hidden entries.
  void ShowValues() {
    WindowEngine& engine = *WindowEngine::Current();
    for (size_t i = 0; i < query_.Rows.size(); ++i) {
      engine.SetText(query_.Rows[i].Middle, query_.Fields[i].Middle);
      engine.SetText(query_.Rows[i].Low, query_.Fields[i].Low);
      engine.SetText(query_.Rows[i].High, query_.Fields[i].High);
    }
  }

  // While the bounds are hidden, Low and High are emptied rather than read. Bounds hidden with
  // "Less" are therefore dropped at the next take and never reach the filter.
  void TakeValues() {
    WindowEngine& engine = *WindowEngine::Current();
    for (size_t i = 0; i < query_.Rows.size(); ++i) {
      query_.Fields[i].Middle = Trimmed(engine.Text(query_.Rows[i].Middle));
      query_.Fields[i].Low = showingBounds_ ? Trimmed(engine.Text(query_.Rows[i].Low)) : "";
      query_.Fields[i].High = showingBounds_ ? Trimmed(engine.Text(query_.Rows[i].High)) : "";
    }
  }

  // A bound of spaces alone counts as no bound.
  bool AnyBound() const {
    return std::any_of(query_.Fields.begin(), query_.Fields.end(), [](const QueryField& f) {
      return !Trimmed(f.Low).empty() || !Trimmed(f.High).empty();
    });
  }

  // Besides showing or hiding the bound controls, showingBounds_ decides whether TakeValues reads
  // the bound entries.
  void ShowBounds(bool shown) {
    WindowEngine& engine = *WindowEngine::Current();
    showingBounds_ = shown;
    engine.Show(lowHeading_, shown);
    engine.Show(highHeading_, shown);
    for (const auto& row : query_.Rows) {
      engine.Show(row.Low, shown);
      engine.Show(row.High, shown);
    }
    engine.SetText(query_.MoreButton, shown ? "&Less" : "&More");
  }

  // List rows are 1-based. The named query is selected if it is listed, otherwise the first row,
  // or row 0 when the list is empty; Use is disabled in that last case. For example, names {"a",
  // "b"} with "b" selected gives row 2.
  void ShowSaved(const std::string& selected) {
    WindowEngine& engine = *WindowEngine::Current();
    names_ = query_.QueryNames();
    engine.SetRows(query_.SavedList, names_);
    auto at = std::find(names_.begin(), names_.end(), selected);
    engine.SetSelectedRow(query_.SavedList,
                          at == names_.end() ? (names_.empty() ? 0 : 1) : int32_t(at - names_.begin()) + 1);
    engine.Enable(query_.UseButton, !names_.empty());
  }

  // The entry of the field whose value was refused.
  void SelectField(const std::string& name) {
    // Matches the refused name against each field's Name. When no field matches, the focus stays
    // where it was.
    for (size_t i = 0; i < query_.Fields.size(); ++i) {
      if (query_.Fields[i].Name != name) continue;
      const QueryField& field = query_.Fields[i];
      // The entry that holds a value that is no number: the bound when the value is empty.
      int32_t control = query_.Rows[i].Middle;
      // An empty value means the refused value came from a bound. Low is chosen when it is
      // non-blank, otherwise High.
      if (Trimmed(field.Middle).empty()) {
        control = !Trimmed(field.Low).empty() ? query_.Rows[i].Low : query_.Rows[i].High;
      }
      WindowEngine::Current()->Select(control);
      return;
    }
  }

  // An unusable name beeps and returns the focus to the name entry without saving. Otherwise the
  // on-screen values are taken first so they are what gets saved, and the list is refreshed with
  // the new name selected.
  void Save() {
    WindowEngine& engine = *WindowEngine::Current();
    const std::string name = Trimmed(engine.Text(query_.NameEntry));
    if (!QueryFormClass::UsableName(name)) {
      engine.Beep();
      engine.Select(query_.NameEntry);
      return;
    }
    TakeValues();
    query_.Save(name);
    ShowSaved(name);
  }

  void Use() {
    WindowEngine& engine = *WindowEngine::Current();
    const int32_t row = engine.SelectedRow(query_.SavedList);
    // Row 0 (nothing selected) or a row past names_ is ignored. names_ is the snapshot the list
    // was filled from, so row numbers index it directly.
    if (row < 1 || row > static_cast<int32_t>(names_.size())) return;
    const std::string name = names_[size_t(row - 1)];
    query_.Restore(name);
    // Puts the restored name in the name entry, so pressing Save again writes back under the same
    // name.
    engine.SetText(query_.NameEntry, name);
    ShowValues();
  }

  QueryFormClass& query_;
  std::vector<std::string> names_;
  int32_t lowHeading_ = 0;
  int32_t highHeading_ = 0;
  bool showingBounds_ = false;
};

}  // namespace

bool QueryFormClass::UsableName(std::string_view name) {
  // kMostRecent is reserved for the popup's last choice and cannot be saved over from the form.
  if (name.empty() || name.size() > kNameWidth || name == kMostRecent) return false;
  if (name.front() == ' ' || name.back() == ' ') return false;
  // Each char is cast to unsigned char before std::isalnum, as that function requires for its
  // argument.
  return std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == ' ' || c == '-' || c == '_' ||
           c == '.' || c == '(' || c == ')';
  });
}

// The window runs on this thread. Only the OK path sets RequestCompleted, so any other way of
// ending it returns false.
bool QueryFormClass::Ask() {
  QueryWindow window(*this);
  return window.Run() == RequestCompleted;
}

}  // namespace mivo
