// The popup manager: entries, mimics, the menu text, choosing and the floating toolbox.
#include "framework/popup.h"

#include <algorithm>
#include <functional>

#include "runtime/core/runtime_errors.h"
#include "runtime/window/engine.h"
#include "runtime/window/event_codes.h"

namespace mivo {

namespace {

constexpr const char* kModule = "abpopup";
constexpr std::string_view kSeparator = "-";
constexpr std::string_view kSeparatorName = "Separator";

// Only a text that is exactly "-" is a separator, so "--" or "- " are ordinary entries.
bool IsSeparator(const PopupItem& item) { return item.Text == kSeparator; }

// Keeps at most `width` characters, and shorter text is returned whole: "Open" with width 2 gives
// "Op".
std::string Cut(std::string_view text, size_t width) {
  return std::string(text.substr(0, std::min(text.size(), width)));
}

// The name an entry gets from its text.
std::string NameOf(std::string_view text) {
  std::string name;
  // A leading '!' is skipped only once, while '&' and '~' are dropped anywhere. For example
  // "!&Sa~ve" gives "Save", and empty text gives an empty name.
  size_t start = !text.empty() && text.front() == '!' ? 1 : 0;
  for (size_t i = start; i < text.size(); ++i) {
    if (text[i] != '&' && text[i] != '~') name += text[i];
  }
  return name;
}

// Splits a menu text at the "|" of its top level, "{...}" kept whole.
std::vector<std::string> SplitTop(std::string_view text) {
  // Braces raise and lower `nesting`, so a '|' inside "{...}" stays in its part.
  // "Open|{More|One}|-" gives "Open", "{More|One}" and "-".
  std::vector<std::string> parts;
  std::string part;
  int nesting = 0;
  for (char c : text) {
    if (c == '{') ++nesting;
    if (c == '}') --nesting;
    if (c == '|' && nesting == 0) {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  // The last part is pushed even when it is empty, so "" gives one empty part and "A|" gives "A"
  // and "".
  parts.push_back(part);
  return parts;
}

}  // namespace

// Going through Kill means a toolbox still on show is taken down with the popup.
PopupClass::~PopupClass() { Kill(); }

void PopupClass::Init() {
  // Init replaces any earlier list, and AddItem asserts it has run. ClearKeyCode starts at 1, so
  // Choose clears the keycode by default. Resetting separators_ restarts the derived names at
  // "Separator1".
  PopupItems = std::make_unique<std::vector<PopupItem>>();
  ClearKeyCode = 1;
  LastSelection.clear();
  separators_ = 0;
  // Without a current engine, MyThread and ParentWindow keep whatever they held before.
  if (WindowEngine* engine = WindowEngine::Current()) {
    MyThread = engine->ThreadNumber();
    ParentWindow = engine->TopWindow();
  }
}

void PopupClass::Kill() {
  if (InToolbox) {
    // An empty ToolboxView handed to the display takes the toolbox down.
    if (WindowEngine* engine = WindowEngine::Current()) engine->ShowToolbox(ToolboxView{});
    InToolbox = 0;
  }
  shownToolbox_ = ToolboxView{};
  PopupItems.reset();
}

// --- Entries ----------------------------------------------------------------------------------

std::string PopupClass::UniqueName(std::string_view text) {
  // separators_ also counts separators added with a name (see AddItem), so an unnamed, a named and
  // an unnamed separator give "Separator1", the given name and "Separator3".
  if (text == kSeparator) return std::string(kSeparatorName) + std::to_string(++separators_);
  // Other derived names are not made unique: two entries with text "Open" share the name "Open",
  // and Find reaches only the first.
  return Cut(NameOf(text), kNameWidth);
}

std::string PopupClass::AddItem(std::string_view text) { return AddItem(text, {}, {}, 1); }

std::string PopupClass::AddItem(std::string_view text, std::string_view name) {
  return AddItem(text, name, {}, 1);
}

std::string PopupClass::AddItem(std::string_view text, std::string_view name,
                                std::string_view after, uint16_t depth) {
  MIVO_ASSERT(kModule, PopupItems != nullptr, "A popup entry was added before Init");
  PopupItem item;
  item.Text = Cut(text, kNameWidth);
  if (!name.empty()) {
    item.Name = Cut(name, kNameWidth);
    if (text == kSeparator) ++separators_;
  } else {
    item.Name = UniqueName(text);
  }
  // A depth of 0 is raised to 1, the top level.
  item.Depth = std::max<uint16_t>(depth, 1);
  // The entry goes at the end when `after` is blank or names no entry.
  auto at = PopupItems->end();
  if (!after.empty()) {
    auto it = std::find_if(PopupItems->begin(), PopupItems->end(),
                           [&](const PopupItem& e) { return e.Name == after; });
    // With A(1), B(2), C(2), D(1) and after "A", `at` moves past B and C and lands before D, so
    // the new entry never splits a submenu.
    if (it != PopupItems->end()) {
      // After the entry and everything nested under it.
      at = it + 1;
      while (at != PopupItems->end() && at->Depth > it->Depth) ++at;
    }
  }
  // The name is copied out before the item is moved into the list.
  const std::string result = item.Name;
  PopupItems->insert(at, std::move(item));
  // Every change re-shows the toolbox when one is up; ResetToolbox does nothing otherwise.
  ResetToolbox();
  return result;
}

void PopupClass::AddItemEvent(std::string_view name, uint16_t event, int32_t control) {
  // When no entry has this name, a new one is appended at depth 1 with the name as both its text
  // and its name.
  PopupItem* item = Find(name);
  if (item == nullptr) {
    AddItem(name, name);
    item = Find(name);
  }
  item->Event = event;
  // The control number is narrowed to the int16_t that PopupItem keeps.
  item->ControlID = static_cast<int16_t>(control);
}

std::string PopupClass::AddItemMimic(std::string_view text, int32_t control,
                                     std::string_view name) {
  WindowEngine* engine = WindowEngine::Current();
  // A negative control number passes without a kind check; a non-negative one must be a button.
  // Without an engine the assertion fails.
  const bool isButton = engine != nullptr && engine->HasControl(control) &&
                        (control < 0 || engine->Kind(control) == ControlKind::Button);
  MIVO_ASSERT(kModule, isButton, "A popup entry can only mimic a button or a menu item");
  // With a blank name, AddItem derives the name from the text.
  const std::string added = AddItem(text, name.empty() ? std::string_view{} : name, {}, 1);
  PopupItem* item = Find(added);
  item->MimicMode = 1;
  item->ControlID = static_cast<int16_t>(control);
  // A mimic posts Accepted and starts out on the toolbox.
  item->Event = static_cast<uint16_t>(event::Accepted);
  item->OnToolbox = 1;
  // This second reset picks up MimicMode and OnToolbox, which were set after AddItem had already
  // reset the toolbox.
  ResetToolbox();
  return added;
}

void PopupClass::AddMenu(std::string_view selections) {
  // Each "{Title|...}" part is a submenu: its first text is the entry, the rest lie under it.
  std::vector<std::pair<std::string, uint16_t>> flat;
  // A std::function lets the lambda call itself for nested submenus.
  std::function<void(std::string_view, uint16_t)> walk = [&](std::string_view text,
                                                             uint16_t depth) {
    for (const std::string& part : SplitTop(text)) {
      // Only a part that both starts with '{' and ends with '}' is a submenu; any other part is
      // taken as text, braces and all.
      if (part.size() >= 2 && part.front() == '{' && part.back() == '}') {
        const std::vector<std::string> inner =
            SplitTop(std::string_view(part).substr(1, part.size() - 2));
        // SplitTop always returns at least one part, so "{}" still yields one entry with empty
        // text.
        if (inner.empty()) continue;
        flat.emplace_back(inner.front(), depth);
        std::string rest;
        // The remaining parts are joined with '|' and walked one level down.
        // "Open|{More|One|Two}|-|Close" gives Open(1), More(1), One(2), Two(2), -(1) and Close(1).
        for (size_t i = 1; i < inner.size(); ++i) rest += (i > 1 ? "|" : "") + inner[i];
        if (inner.size() > 1) walk(rest, static_cast<uint16_t>(depth + 1));
      } else {
        flat.emplace_back(part, depth);
      }
    }
  };
  walk(selections, 1);
  // Entries are appended in walk order, each with a name derived from its text.
  for (const auto& [text, depth] : flat) AddItem(text, {}, {}, depth);
}

std::string PopupClass::AddSubMenu(std::string_view text, std::string_view selections,
                                   std::string_view after) {
  // The head goes at depth 1 whatever the depth of `after`.
  const std::string name = AddItem(text, {}, after, 1);
  const uint16_t depth = Find(name)->Depth;
  std::string previous = name;
  for (const std::string& part : SplitTop(selections)) {
    // Each part goes right after the one before it, one level down.
    previous = AddItem(part, {}, previous, static_cast<uint16_t>(depth + 1));
  }
  return name;
}

void PopupClass::DeleteItem(std::string_view name) {
  // Before Init or after Kill there is nothing to delete.
  if (PopupItems == nullptr) return;
  auto it = std::find_if(PopupItems->begin(), PopupItems->end(),
                         [&](const PopupItem& e) { return e.Name == name; });
  if (it == PopupItems->end()) return;
  // A submenu goes with everything under it.
  auto end = it + 1;
  while (end != PopupItems->end() && end->Depth > it->Depth) ++end;
  // The erased range runs from the entry through every deeper entry right after it.
  PopupItems->erase(it, end);
  ResetToolbox();
}

// Reports 0 before Init.
size_t PopupClass::GetItems() const { return PopupItems == nullptr ? 0 : PopupItems->size(); }

void PopupClass::SetItemEnable(std::string_view name, bool enabled) {
  if (PopupItem* item = Find(name)) {
    item->Disabled = enabled ? 0 : 1;
    ResetToolbox();
  }
}

void PopupClass::SetItemCheck(std::string_view name, bool checked) {
  if (PopupItem* item = Find(name)) {
    // Only 0 or 1 is set here; a "-" mark needs Check set to another value directly.
    item->Check = checked ? 1 : 0;
    ResetToolbox();
  }
}

void PopupClass::SetIcon(std::string_view name, std::string_view icon) {
  // The toolbox is not reset here, so a shown toolbox keeps the old icon until the next change
  // resets it.
  if (PopupItem* item = Find(name)) item->Icon = Cut(icon, kIconWidth);
}

bool PopupClass::ItemEnabled(std::string_view name) const {
  const PopupItem* item = Find(name);
  // An unknown name counts as not enabled.
  return item != nullptr && !item->Disabled;
}

PopupItem* PopupClass::Find(std::string_view name) {
  if (PopupItems == nullptr) return nullptr;
  for (PopupItem& item : *PopupItems) {
    if (item.Name == name) return &item;
  }
  return nullptr;
}

const PopupItem* PopupClass::Find(std::string_view name) const {
  return const_cast<PopupClass*>(this)->Find(name);
}

// --- The menu -----------------------------------------------------------------------------------

void PopupClass::CheckMimics(PopupItem& item) {
  // Non-mimics are left as they are. A mimic whose control no longer exists keeps its last
  // Disabled value.
  if (!item.MimicMode) return;
  WindowEngine* engine = WindowEngine::Current();
  if (engine == nullptr || !engine->HasControl(item.ControlID)) return;
  item.Disabled = engine->IsEnabled(item.ControlID) ? 0 : 1;
}

std::string PopupClass::ShownText(const PopupItem& item) const {
  // A mimic keeps its own text unless that text is blank or starts with '!'. Without an engine,
  // the stored text is used, '!' included.
  if (item.MimicMode && (item.Text.empty() || item.Text.front() == '!')) {
    if (WindowEngine* engine = WindowEngine::Current()) return engine->Text(item.ControlID);
  }
  return item.Text;
}

std::string PopupClass::GetMenuText() {
  std::string text;
  if (PopupItems == nullptr) return text;
  std::vector<PopupItem>& items = *PopupItems;
  for (size_t i = 0; i < items.size(); ++i) {
    PopupItem& item = items[i];
    CheckMimics(item);
    // When depth drops, the open submenus are closed first: a previous depth of 3 and this entry's
    // depth of 1 add "}}" before the '|'.
    if (i > 0) {
      const uint16_t before = items[i - 1].Depth;
      for (uint16_t d = item.Depth; d < before; ++d) text += '}';
      text += '|';
    }
    // An entry opens a submenu exactly when the next entry is deeper.
    const bool opensSubmenu = i + 1 < items.size() && items[i + 1].Depth > item.Depth;
    if (opensSubmenu) text += '{';
    // A separator is written as bare "-", with none of the marks below.
    if (IsSeparator(item)) {
      text += kSeparator;
      continue;
    }
    // Marks are written in a fixed order: '~' for disabled, then '+' or '-', then "[icon]", then
    // the text.
    if (item.Disabled) text += '~';
    if (item.Check == 1) {
      text += '+';
    } else if (item.Check != 0) {
      text += '-';
    }
    if (!item.Icon.empty()) text += "[" + item.Icon + "]";
    text += ShownText(item);
  }
  // Closes the submenus still open after the last entry. Open(1), More(1), One(2), Two(2) gives
  // "Open|{More|One|Two}".
  for (uint16_t d = 1; !items.empty() && d < items.back().Depth; ++d) text += '}';
  return text;
}

PopupItem* PopupClass::Choice(int32_t number) {
  // Choices are numbered from 1; zero or a negative number means nothing was chosen.
  if (PopupItems == nullptr || number <= 0) return nullptr;
  std::vector<PopupItem>& items = *PopupItems;
  int32_t seen = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    const bool opensSubmenu = i + 1 < items.size() && items[i + 1].Depth > items[i].Depth;
    // Submenu heads and separators are not counted, but disabled entries are. For Open, More{One,
    // Two}, -, Close the numbers are 1=Open, 2=One, 3=Two and 4=Close.
    if (opensSubmenu || IsSeparator(items[i])) continue;
    if (++seen == number) return &items[i];
  }
  return nullptr;
}

void PopupClass::Choose(PopupItem& item) {
  // LastSelection is set even when the entry posts nothing.
  LastSelection = item.Name;
  if (item.Event == 0 && !item.MimicMode) return;
  WindowEngine* engine = WindowEngine::Current();
  if (engine == nullptr) return;
  if (ClearKeyCode) engine->SetKeycode(0);
  // A mimic posts Accepted whatever its Event holds, to the thread noted at Init.
  const int code = item.MimicMode ? event::Accepted : item.Event;
  engine->PostEvent(code, item.ControlID, MyThread);
}

std::string PopupClass::Ask(int32_t x, int32_t y) {
  WindowEngine* engine = WindowEngine::Current();
  if (engine == nullptr || PopupItems == nullptr) return {};
  const std::string menu = GetMenuText();
  // Cleared before the menu is shown, so a dismissed menu leaves it blank.
  LastSelection.clear();
  PopupItem* chosen = Choice(engine->PopupAndWait(menu, x, y));
  // Choosing a disabled entry counts as no choice and leaves LastSelection blank.
  if (chosen == nullptr || chosen->Disabled) return {};
  const std::string name = chosen->Name;
  Choose(*chosen);
  return name;
}

// --- The toolbox -------------------------------------------------------------------------------

void PopupClass::Toolbox(std::string_view title) {
  toolboxTitle_ = std::string(title);
  // InToolbox must be set before ResetToolbox, which returns early without it.
  InToolbox = 1;
  ResetToolbox();
}

void PopupClass::SetToolbox(std::string_view name, bool onToolbox) {
  if (PopupItem* item = Find(name)) {
    item->OnToolbox = onToolbox ? 1 : 0;
    ResetToolbox();
  }
}

ToolboxView PopupClass::ToolboxNow() {
  ToolboxView view;
  view.title = toolboxTitle_;
  // PopupItems is dereferenced unchecked; both callers return first when it is null.
  for (PopupItem& item : *PopupItems) {
    if (!item.OnToolbox || IsSeparator(item)) continue;
    if (item.Event == 0 && !item.MimicMode) continue;  // nothing a button could do
    CheckMimics(item);
    ToolboxButton button;
    // Button texts lose '&', '~' and a leading '!' the way derived names do.
    button.text = NameOf(ShownText(item));
    button.icon = item.Icon;
    button.control = item.ControlID;
    button.event = item.MimicMode ? event::Accepted : item.Event;
    button.enabled = !item.Disabled;
    button.checked = item.Check != 0;
    view.buttons.push_back(std::move(button));
  }
  return view;
}

void PopupClass::ResetToolbox() {
  if (!InToolbox || PopupItems == nullptr) return;
  WindowEngine* engine = WindowEngine::Current();
  if (engine == nullptr) return;
  // Kept so that FollowMimics can tell whether anything changed.
  shownToolbox_ = ToolboxNow();
  engine->ShowToolbox(shownToolbox_);
}

void PopupClass::FollowMimics() {
  if (!InToolbox || PopupItems == nullptr) return;
  WindowEngine* engine = WindowEngine::Current();
  if (engine == nullptr) return;
  ToolboxView now = ToolboxNow();
  const auto sameButton = [](const ToolboxButton& a, const ToolboxButton& b) {
    return a.text == b.text && a.icon == b.icon && a.control == b.control && a.event == b.event &&
           a.enabled == b.enabled && a.checked == b.checked;
  };
  // The four-iterator std::equal also compares lengths, so an added or removed button counts as a
  // change.
  if (now.title == shownToolbox_.title &&
      std::equal(now.buttons.begin(), now.buttons.end(), shownToolbox_.buttons.begin(),
                 shownToolbox_.buttons.end(), sameButton)) {
    return;
  }
  shownToolbox_ = std::move(now);
  engine->ShowToolbox(shownToolbox_);
}

}  // namespace mivo
