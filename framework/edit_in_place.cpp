// Edit in place: the editors over the list's cells, the edit's event loop on the browse's
// window, and the save, discard or question that ends it.
#include "framework/edit_in_place.h"

#include <algorithm>

#include "framework/error_manager.h"
#include "framework/file_manager.h"
#include "framework/relation_manager.h"
#include "runtime/core/error_state.h"
#include "runtime/files/statements.h"
#include "runtime/values/format.h"
#include "runtime/window/engine.h"
#include "runtime/window/event_codes.h"
#include "runtime/window/key_codes.h"
#include "runtime/window/listbox_format.h"
#include "runtime/window/listbox_page.h"
#include "runtime/core/runtime_errors.h"

namespace mivo {
namespace {

constexpr const char* kModule = "abeip";
constexpr int32_t kMessageButtons = 2 | 4 | 64;  // Yes, No, Cancel
constexpr int32_t kButtonYes = 2;
constexpr int32_t kButtonNo = 4;
// Alert slots are given from 1 in this order, and EditClass::TakeEvent turns each key into the
// eip_action of the same name.
constexpr int kEditAlertKeys[] = {key::Tab, key::ShiftTab, key::Enter, key::Escape, key::Down, key::Up};
// The list's double-click alert slot: BrowseEIPManager::Init clears it for the edit and Kill sets
// it back.
constexpr int kDoubleClickSlot = 252;

WindowEngine& Engine() {
  WindowEngine* engine = WindowEngine::Current();
  MIVO_ASSERT(kModule, engine != nullptr, "Edit in place needs a window");
  return *engine;
}

const ControlSpec* SpecOf(int32_t control) {
  const WindowSpec* window = Engine().Spec();
  if (window == nullptr) return nullptr;
  for (const ControlSpec& spec : window->controls) {
    if (spec.number == control) return &spec;
  }
  return nullptr;
}

// Picture of a 1-based column from the list's format; empty when the list is unknown, the format
// does not parse or the column is out of range.
std::string ColumnPicture(int32_t list, int32_t column) {
  const ControlSpec* spec = SpecOf(list);
  ListFormat format;
  if (spec == nullptr || ParseListFormat(spec->format, &format) != 0) return {};
  if (column < 1 || column > static_cast<int32_t>(format.columns.size())) return {};
  return format.columns[static_cast<size_t>(column - 1)].picture;
}

// Trailing blanks are dropped so a padded field shows without them and compares with TrueValue: "Y
// " matches "Y".
std::string Clipped(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

// --- EditClass ---------------------------------------------------------------------------------------

void EditClass::CreateOfKind(ControlKind kind) {
  WindowEngine& engine = Engine();
  ControlSpec spec;
  spec.kind = kind;
  spec.attributes = control_attr::Hidden | control_attr::Skip;
  const ControlSpec* list = SpecOf(ListBoxFeq);
  spec.parent = list != nullptr ? list->parent : 0;
  // The editor lies over its cell of the row being edited.
  const int32_t row = std::max<int32_t>(engine.SelectedRow(ListBoxFeq), 1);
  spec.rect = ListCellRect(engine.ControlRect(ListBoxFeq), list != nullptr ? list->format : "", row, column_);
  // The control gets the column picture without its first character; an empty picture stays empty.
  spec.picture = Picture.empty() ? std::string() : Picture.substr(1);
  Feq = engine.CreateControl(spec);
}

void EditClass::CreateControl() { CreateOfKind(ControlKind::Entry); }
void EditEntryClass::CreateControl() { CreateOfKind(ControlKind::Entry); }
void EditSpinClass::CreateControl() { CreateOfKind(ControlKind::Spin); }

void EditCheckClass::CreateControl() { CreateOfKind(ControlKind::Check); }

// The base Init creates the box through this class's CreateControl. The binding set here shows "1"
// when the clipped variable equals TrueValue, and writes TrueValue or FalseValue only on a change
// of state, so a variable holding neither keeps its value until toggled.
void EditCheckClass::Init(int32_t field, int32_t listBox, const FieldRef& useVar) {
  EditClass::Init(field, listBox, useVar);
  const FieldRef var = UseVar;
  const std::string on = TrueValue;
  const std::string off = FalseValue;
  Engine().Bind(Feq, ControlBinding{
                         [var, on] { return std::string(Clipped(FieldToText(var)) == on ? "1" : "0"); },
                         [var, on, off](const std::string& text) {
                           const bool checked = text == "1";
                           if (checked == (Clipped(FieldToText(var)) == on)) return;  // as it was
                           FieldFromText(var, checked ? on : off);
                         }});
  Engine().Display(Feq);
}

void EditDropListClass::CreateControl() {
  CreateOfKind(ControlKind::DropList);
  if (Feq != 0) Engine().SetRows(Feq, Choices);
}

void EditDropListClass::SetAlerts() {
  int slot = 1;
  for (int keyCode : kEditAlertKeys) {
    // Up and Down stay with the drop list, so the other four keys take slots 1 to 4.
    if (keyCode == key::Down || keyCode == key::Up) continue;  // they move through the choices
    Engine().SetAlert(Feq, slot++, keyCode);
  }
}

// Column, list and picture are set before CreateControl, which places the control from them; the
// binding reads UseVar, which is set after creation.
void EditClass::Init(int32_t field, int32_t listBox, const FieldRef& useVar) {
  column_ = field;
  ListBoxFeq = listBox;
  Picture = ColumnPicture(listBox, field);
  CreateControl();
  MIVO_ASSERT(kModule, Feq != 0, "The edit control could not be created");
  UseVar = useVar;
  const FieldRef var = UseVar;
  const std::string picture = Picture;
  // A text is edited as it stands; a number, date or time through the column's picture.
  const bool plain = picture.empty() || IsTextType(var.type);
  Engine().Bind(Feq, ControlBinding{
                         [var, picture, plain] {
                           const std::string value = Clipped(FieldToText(var));
                           return plain ? value : Format(value, picture);
                         },
                         [var, picture, plain](const std::string& text) {
                           FieldFromText(var, plain ? text : Deformat(text, picture));
                         }});
  Engine().Display(Feq);
  SetAlerts();
}

void EditClass::SetAlerts() {
  int slot = 1;
  for (int keyCode : kEditAlertKeys) Engine().SetAlert(Feq, slot++, keyCode);
}

void EditClass::SetReadOnly(uint8_t readOnly) {
  ReadOnly = readOnly;
  if (Feq != 0) Engine().Enable(Feq, readOnly == 0);  // a read-only cell takes no typing
}

// The control is destroyed only while a window is current; clearing Feq and UseVar makes a second
// Kill do nothing.
void EditClass::Kill() {
  if (Feq != 0 && WindowEngine::Current() != nullptr) Engine().DestroyControl(Feq);
  Feq = 0;
  UseVar = FieldRef{};
}

int EditClass::TakeEvent(int eventCode) {
  if (eventCode != event::AlertKey) return eip_action::None;
  switch (CurrentKeycode()) {
    case key::Tab: return eip_action::Tab;
    case key::ShiftTab: return eip_action::ShiftTab;
    case key::Enter: return eip_action::Enter;
    case key::Escape: return eip_action::Escape;
    case key::Down: return eip_action::Down;
    case key::Up: return eip_action::Up;
    default: return eip_action::None;
  }
}

// --- EIPManager ------------------------------------------------------------------------------------

uint8_t EIPManager::Run(uint8_t request) {
  Req = request;
  return WindowManager::Run();
}

uint8_t EIPManager::Init() {
  Dead = 0;  // one manager runs one edit after another
  const uint8_t level = WindowManager::Init();
  if (level != 0) return level;
  // Without a kept column the edit starts at column 1; LastColumn 0 makes the first ResetColumn
  // place an editor.
  if (Column == 0) Column = 1;
  LastColumn = 0;
  Repost = 0;
  RepostField = 0;
  MIVO_ASSERT(kModule, EQ != nullptr, "Edit in place has no edit queue");
  InitControls();
  ResetColumn();
  return 0;
}

int32_t EIPManager::ListColumns() const {
  const ControlSpec* spec = SpecOf(ListControl);
  ListFormat format;
  if (spec == nullptr || ParseListFormat(spec->format, &format) != 0) return 0;
  return static_cast<int32_t>(format.columns.size());
}

std::string EIPManager::ListFormatText() const {
  const ControlSpec* spec = SpecOf(ListControl);
  return spec == nullptr ? std::string() : spec->format;
}

// Each list column gets an EQ entry. A missing one gets an EditEntryClass marked FreeUp, inserted
// before the first higher Field so EQ stays in column order. A null Control leaves its column
// unedited; column n binds to the Right field of pair n-1.
void EIPManager::InitControls() {
  MIVO_ASSERT(kModule, Fields != nullptr && Fields->List != nullptr, "Edit in place has no field pairs");
  const int32_t columns = ListColumns();
  for (int32_t column = 1; column <= columns; ++column) {
    auto at = std::find_if(EQ->begin(), EQ->end(), [&](const EditListEntry& e) { return e.Field == column; });
    if (at == EQ->end()) {
      EditListEntry entry;
      entry.Field = column;
      entry.FreeUp = 1;
      entry.Control = new EditEntryClass();
      auto place = std::find_if(EQ->begin(), EQ->end(), [&](const EditListEntry& e) { return e.Field > column; });
      at = EQ->insert(place, entry);
    }
    if (at->Control == nullptr) continue;  // a column that is not edited
    MIVO_ASSERT(kModule, static_cast<size_t>(column) <= Fields->List->size(), "A list column has no field pair");
    at->Control->Init(column, ListControl, (*Fields->List)[static_cast<size_t>(column - 1)].Right);
  }
}

EditClass* EIPManager::EditOf(int32_t column) const {
  if (EQ == nullptr) return nullptr;
  for (const EditListEntry& entry : *EQ) {
    if (entry.Field == column) return entry.Control;
  }
  return nullptr;
}

EditClass* EIPManager::GetEdit() { return EditOf(Column); }

// Searches from Column, clamped to 1..columns+1, for a column with an editor in SeekForward's
// direction, turning once at each end; two turns assert. With 4 columns and editors on 2 and 4, a
// Tab from 4 starts at 5, turns and stops at 4.
int32_t EIPManager::Next() {
  const int32_t columns = std::max(ListColumns(), 1);
  int32_t column = std::clamp(Column, 1, columns + 1);
  bool forward = SeekForward != 0;
  int turns = 0;
  for (;;) {
    if (column >= 1 && column <= columns && EditOf(column) != nullptr) break;
    if (forward && column >= columns) {
      forward = false;
      ++turns;
    } else if (!forward && column <= 1) {
      forward = true;
      ++turns;
    }
    MIVO_ASSERT(kModule, turns < 2, "The row has no editable column");
    column += forward ? 1 : -1;
  }
  SeekForward = 0;
  Column = column;
  return column;
}

void EIPManager::ResetColumn() {
  WindowEngine& engine = Engine();
  engine.SetKeycode(0);
  Next();
  if (Column == LastColumn) return;
  EditClass* edit = GetEdit();
  if (edit == nullptr) return;
  const int32_t row = std::max<int32_t>(engine.SelectedRow(ListControl), 1);
  // The editor is moved over the cell of the selected row (row 1 when none), filled, shown and
  // focused; LastColumn records the shown column.
  Rect cell = ListCellRect(engine.ControlRect(ListControl), ListFormatText(), row, Column);
  engine.PlaceControls({ControlPlace{edit->Feq, cell}});
  engine.Display(edit->Feq);
  engine.Show(edit->Feq, true);
  engine.Select(edit->Feq);
  LastColumn = static_cast<uint8_t>(Column);
}

// Only hides the editor; BrowseEIPManager's override stores the row first.
void EIPManager::ClearColumn() {
  if (LastColumn == 0) return;
  if (EditClass* edit = EditOf(LastColumn); edit != nullptr && edit->Feq != 0) {
    Engine().Show(edit->Feq, false);
  }
  LastColumn = 0;
}

uint8_t EIPManager::Kill() {
  if (EQ != nullptr) {
    for (EditListEntry& entry : *EQ) {
      if (entry.Control != nullptr) entry.Control->Kill();
    }
  }
  if (WindowEngine::Current() != nullptr && Engine().HasControl(ListControl)) {
    Engine().SetAlert(ListControl, kDoubleClickSlot, key::MouseLeft2);
  }
  // The event that ended the edit, kept by TakeEvent or TakeFieldEvent, is posted again.
  if (Repost != 0) PostEvent(Repost, RepostField);
  return WindowManager::Kill();
}

// Resizing, maximizing and iconizing pass through at LevelNotify. Closing or a finished resize
// ends the edit as a focus loss and keeps the event for Kill.
uint8_t EIPManager::TakeEvent() {
  const int code = mivo::CurrentEvent();
  switch (code) {
    case event::Size:
    case event::Maximize:
    case event::Iconize:
      return LevelNotify;
    case event::CloseWindow:
    case event::CloseDown:
    case event::Sized:
      TakeFocusLoss();
      Repost = code;
      RepostField = 0;
      return LevelFatal;
    default:
      break;
  }
  // Handlers clear Again when the edit finishes, which turns a handled event into LevelFatal.
  Again = 1;
  const uint8_t result = WindowManager::TakeEvent();
  if (result != 0) return result;
  return Again ? 0 : LevelFatal;
}

// List events are ignored here, an editor's events become actions, and a button's Selected leaves
// the edit open. Any other field event ends the edit as a focus loss and is kept for posting
// again.
uint8_t EIPManager::TakeFieldEvent() {
  const int field = CurrentField();
  const int code = mivo::CurrentEvent();
  if (field == ListControl) return 0;
  if (EQ != nullptr) {
    for (EditListEntry& entry : *EQ) {
      if (entry.Control != nullptr && entry.Control->Feq == field) {
        TakeAction(entry.Control->TakeEvent(code));
        return 0;
      }
    }
  }
  if (code == event::Selected && Engine().HasControl(field) && Engine().Kind(field) == ControlKind::Button) return 0;
  Repost = code;
  RepostField = field;
  TakeFocusLoss();
  return 0;
}

// The mouse x, taken relative to the list unless the list's x is the default, is compared with
// each column's cell on row 1; 0 means no column.
int32_t EIPManager::ColumnUnderMouse() const {
  WindowEngine& engine = Engine();
  const Rect list = engine.ControlRect(ListControl);
  const int32_t x = engine.MouseX() - (list.x == DefaultCoordinate ? 0 : list.x);
  const int32_t columns = ListColumns();
  for (int32_t column = 1; column <= columns; ++column) {
    const Rect cell = ListCellRect(list, ListFormatText(), 1, column);
    const int32_t left = cell.x - (list.x == DefaultCoordinate ? 0 : list.x);
    if (x >= left && x < left + cell.width) return column;
  }
  return 0;
}

uint8_t EIPManager::TakeNewSelection() {
  if (CurrentField() == ListControl && CurrentKeycode() == key::MouseLeft) {
    const int32_t column = ColumnUnderMouse();
    if (column != 0 && column != Column) {
      // ClearColumn runs before Column changes, so the old column is stored while it is still
      // LastColumn.
      ClearColumn();
      Column = column;
      ResetColumn();
    }
  }
  return 0;
}

// Behaviour 0 or Save saves, Discard discards, and anything else asks. A record move is set only
// if the behaviour has Move, the edit ended and VCRRequest is bound.
void EIPManager::EndAs(uint8_t behaviour, uint8_t absentDefault, int32_t move) {
  (void)absentDefault;
  switch (behaviour & eip_behaviour::EndMask) {
    case 0:
    case eip_behaviour::Save: TakeCompleted(eip_completion::Save); break;
    case eip_behaviour::Discard: TakeCompleted(eip_completion::Discard); break;
    default: TakeCompleted(eip_completion::Ask); break;
  }
  if (move != 0 && (behaviour & eip_behaviour::Move) && !Again && VCRRequest != nullptr) *VCRRequest = move;
}

void EIPManager::TakeAction(int action) {
  switch (action) {
    case eip_action::Tab: {
      const int32_t from = Column;
      ClearColumn();
      Column = from + 1;
      SeekForward = 1;
      // Next gives back from only when no column right of it has an editor. The row then ends
      // under the Tab behaviour, saving by default, and moves to the next record.
      if (Next() != from) {
        ResetColumn();
      } else {
        Column = from;
        EndAs(Tab != nullptr ? *Tab : eip_behaviour::Save, eip_behaviour::Save, vcr::Next);
      }
      break;
    }
    case eip_action::ShiftTab:
      if (Column > 1) {
        ClearColumn();
        // With SeekForward 0, ResetColumn's Next steps further left past columns without an
        // editor.
        --Column;
        ResetColumn();
      }
      break;
    case eip_action::Down:
    case eip_action::Up: {
      const uint8_t behaviour = Arrow != nullptr ? *Arrow : 0;
      const int32_t column = Column;
      EndAs(behaviour, 0, action == eip_action::Down ? vcr::Next : vcr::Previous);
      // Kept only for KeepColumn behaviour on an ended edit, so BrowseEIPManager::Init starts the
      // next edit in the same column.
      keepColumn_ = (behaviour & eip_behaviour::KeepColumn) && !Again ? column : 0;
      break;
    }
    case eip_action::Enter:
      EndAs(Enter != nullptr ? *Enter : 0, 0, vcr::Next);
      break;
    case eip_action::Escape:
      TakeCompleted(eip_completion::Discard);
      break;
    default:
      break;
  }
}

// A continuing edit restarts at the first column with an editor, shown again.
void EIPManager::TakeCompleted(uint8_t) {
  Column = 1;
  if (Again) ResetColumn();
}

void EIPManager::TakeFocusLoss() { EndAs(FocusLoss != nullptr ? *FocusLoss : 0, 0, 0); }

// --- BrowseEIPManager --------------------------------------------------------------------------------

uint8_t BrowseEIPManager::Init() {
  // Behaviours are bound by pointer, so every action reads the browse's current settings; a column
  // kept by the last Up or Down is used once.
  MIVO_ASSERT(kModule, BC != nullptr, "Edit in place has no browse");
  WindowEngine& engine = Engine();
  ListControl = BC->ListControl;
  EQ = BC->EditList.get();
  Fields = BC->Fields.get();
  Arrow = &BC->ArrowAction;
  Enter = &BC->EnterAction;
  FocusLoss = &BC->FocusLossAction;
  Tab = &BC->TabAction;
  Response = RequestCancelled;
  insertedRow_ = 0;
  Column = keepColumn_ != 0 ? keepColumn_ : 0;
  keepColumn_ = 0;
  if (BC->Records() != 0) {
    const int32_t selected = engine.SelectedRow(ListControl);
    if (selected >= 1) BC->CurrentChoice = selected;
  }
  Queue& queue = *BC->ListQueue;
  switch (Req) {
    case InsertRecord: {
      int32_t position = 1;
      if (BC->Records() != 0) {
        if (Insert == eip_insert::AtEnd) BC->ScrollEnd(event::ScrollBottom);
        BC->PrimeRecord(0);
        BC->Primary->Save();
        position = Insert == eip_insert::Before ? BC->CurrentChoice : BC->CurrentChoice + 1;
        // On a full page one row is dropped. Inserting past the last row drops the top row and
        // shifts the position up; otherwise the bottom row goes. For example, with LastItems 10,
        // 10 rows and CurrentChoice 10, inserting after gives 11, row 1 is dropped and the row
        // goes in at 10.
        if (static_cast<int32_t>(queue.Records()) >= BC->LastItems) {
          if (position > BC->LastItems) {
            if (BC->GetRow(1)) queue.Delete();
            --position;
          } else if (BC->GetRow(static_cast<int32_t>(queue.Records()))) {
            queue.Delete();
          }
        }
      } else {
        BC->PrimeRecord(0);
        BC->Primary->Save();
      }
      // The new row takes its values from the record buffer, with ViewPosition emptied.
      BC->Fields->AssignLeftToRight();
      FieldFromText(BC->ViewPosition, "");
      const bool added = queue.AddAt(position);
      MIVO_ASSERT(kModule, added, "The new row could not be added to the list");
      insertedRow_ = position;
      BC->CurrentChoice = position;
      engine.SetRows(ListControl, BC->RowTexts());
      engine.SetSelectedRow(ListControl, position);
      Column = 1;
      break;
    }
    case DeleteRecord:
      // A delete is done at once and returns LevelFatal before EIPManager::Init, so no editor is
      // made.
      Response = BC->Primary->Delete(1) == 0 ? RequestCompleted : RequestCancelled;
      return LevelFatal;
    case ChangeRecord:
      BC->Primary->Save();
      // A double click opens the column under the mouse; outside all columns that is 0, which
      // EIPManager::Init turns into 1.
      if (CurrentKeycode() == key::MouseLeft2) Column = ColumnUnderMouse();
      break;
    default:
      AssertionFailed(kModule, __LINE__, "Edit in place takes insert, change or delete requests only");
  }
  // The edited row is loaded into the queue buffer before the editors bind to it.
  BC->GetRow(BC->CurrentChoice);
  engine.SetAlert(ListControl, kDoubleClickSlot, 0);
  return EIPManager::Init();
}

void BrowseEIPManager::ClearColumn() {
  if (LastColumn != 0) {
    if (EditClass* edit = EditOf(LastColumn); edit != nullptr && edit->Feq != 0) {
      // Loads the row, updates it from the editor and stores it back into the queue before the
      // list is redrawn.
      BC->GetRow(BC->CurrentChoice);
      Engine().Update(edit->Feq);
      const bool stored = BC->ListQueue->Put();
      MIVO_ASSERT(kModule, stored, "The edited row could not be stored");
      Engine().SetRows(ListControl, BC->RowTexts());
    }
  }
  EIPManager::ClearColumn();
}

void BrowseEIPManager::TakeCompleted(uint8_t mode) {
  // Again is cleared first, so the edit ends unless the question is cancelled or the write fails.
  Again = 0;
  ClearColumn();
  uint8_t answer = mode == eip_completion::Ask ? eip_completion::Save : mode;
  BC->GetRow(BC->CurrentChoice);
  // A row equal to the record is discarded without asking; Ask saves on Yes, discards on No and
  // keeps editing otherwise.
  const bool unchanged = Fields->EqualLeftRight() != 0;
  bool cancelled = false;
  if (unchanged) {
    answer = eip_completion::Discard;
  } else if (mode == eip_completion::Ask) {
    ErrorClass* errors = Errors != nullptr ? Errors : BC->Primary->Me->Errors;
    const int32_t button = errors->Message(msg::SaveRecord, kMessageButtons, kButtonYes);
    if (button == kButtonYes) {
      answer = eip_completion::Save;
    } else if (button == kButtonNo) {
      answer = eip_completion::Discard;
    } else {
      cancelled = true;
    }
  }
  Response = RequestCancelled;
  if (cancelled) {
    Again = 1;
  } else if (answer == eip_completion::Discard) {
    // A dropped inserted row leaves the queue, and CurrentChoice steps back unless the row went
    // before it (never below 1); then the auto-increment is cancelled.
    if (Req == InsertRecord && insertedRow_ != 0) {
      if (BC->GetRow(insertedRow_)) BC->ListQueue->Delete();
      if (Insert != eip_insert::Before) --BC->CurrentChoice;
      BC->CurrentChoice = std::max(BC->CurrentChoice, 1);
      BC->Primary->Me->CancelAutoInc(BC->Primary);
      insertedRow_ = 0;
      Engine().SetRows(ListControl, BC->RowTexts());
    }
  } else {
    // The file buffer is saved around the write: insert for an insert request, update otherwise. A
    // failure keeps the edit open.
    uint16_t saved = BC->Primary->Me->SaveBuffer();
    BC->UpdateBuffer();
    const uint8_t failed = Req == InsertRecord ? BC->Primary->Me->Insert() : BC->Primary->Update(0);
    if (failed != 0) {
      Again = 1;
    } else {
      Response = RequestCompleted;
    }
    BC->Primary->Me->RestoreBuffer(saved, nullptr, Again ? 1 : 0);
    files::Flush(*BC->View);
    ClearError();
  }
  EIPManager::TakeCompleted(mode);
}

uint8_t BrowseEIPManager::TakeNewSelection() {
  if (CurrentField() != ListControl) return 0;
  WindowEngine& engine = Engine();
  const int32_t clicked = engine.SelectedRow(ListControl);
  // A click on the same row, or on no row, may only change the column. Another row ends the edit
  // as a focus loss, and if the edit goes on the selection moves back.
  if (clicked == BC->CurrentChoice || clicked == 0) return EIPManager::TakeNewSelection();
  TakeFocusLoss();
  if (Again) {
    engine.SetSelectedRow(ListControl, BC->CurrentChoice);
  } else {
    BC->CurrentChoice = clicked;
    Response = RequestCancelled;
  }
  return 0;
}

uint8_t BrowseEIPManager::Kill() {
  uint8_t request = Req;
  // An unset Response reaches the browse as cancelled.
  uint8_t response = Response == 0 ? RequestCancelled : Response;
  BC->ResetFromAsk(request, response);
  Req = request;
  return EIPManager::Kill();
}

}  // namespace mivo
