// The toolbar manager and its list and form targets.
#include "framework/toolbar.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

#include "framework/constant_table.h"
#include "framework/window_browse.h"
#include "framework/window_manager.h"
#include "runtime/core/runtime_errors.h"
#include "runtime/values/field.h"
#include "runtime/window/engine.h"
#include "runtime/window/event_codes.h"
#include "runtime/window/key_codes.h"

namespace mivo {

namespace {

// Module name passed to every assertion raised in this file.
constexpr const char* kModule = "abtoolba";
namespace tb = toolbar_button;

// One row of a tip table before packing: a toolbar control number and its tooltip text.
struct Tip {
  uint16_t control;
  std::string_view text;
};

// Packs a tip table as the program's static data holds it.
std::string PackTips(std::initializer_list<Tip> tips) {
  // The count and each text length are stored in one byte each, so both must stay below 256; the
  // control number is stored low byte first. For example {2008, "Up"} packs as 0xD8, 0x07, 2, 'U',
  // 'p', since 2008 is 0x07D8.
  std::string block(1, static_cast<char>(tips.size()));
  for (const Tip& tip : tips) {
    block += static_cast<char>(tip.control & 0xFF);
    block += static_cast<char>(tip.control >> 8);
    block += static_cast<char>(tip.text.size());
    block += tip.text;
  }
  return block;
}

// The helpers below do nothing, or return 0, when there is no current window engine.
WindowEngine* Engine() { return WindowEngine::Current(); }

void EnableButton(int32_t control, bool enabled) {
  if (WindowEngine* engine = Engine()) engine->Enable(control, enabled);
}

// Both ends are included, and the range relies on the button numbers being consecutive: Bottom
// through Up covers 2004 to 2009.
void EnableRange(int32_t first, int32_t last, bool enabled) {
  for (int32_t control = first; control <= last; ++control) EnableButton(control, enabled);
}

// The control whose Accepted event is being handled.
int32_t AcceptedControl() {
  WindowEngine* engine = Engine();
  return engine == nullptr ? 0 : engine->CurrentField();
}

}  // namespace

std::string_view ListTips() {
  // Built once on the first call and kept for the program's lifetime, so the returned view stays
  // valid after the function returns.
  static const std::string table = PackTips({
      {tb::Down, "Go to the Next Record"},
      {tb::Bottom, "Go to the Last Page"},
      {tb::Top, "Go to the First Page"},
      {tb::PageDown, "Go to the Next Page"},
      {tb::PageUp, "Go to the Prior Page"},
      {tb::Down, "Go to the Next Record"},
      {tb::Up, "Go to the Prior Record"},
      {tb::Insert, "Insert a new Record"},
  });
  return table;
}

std::string_view FormChangeTips() {
  static const std::string table = PackTips({
      {tb::Bottom, "Save changes and go to last record"},
      {tb::Top, "Save changes and go to first record"},
      {tb::PageDown, "Save changes and page down to record"},
      {tb::PageUp, "Save changes and page up to record"},
      {tb::Down, "Save changes and go to next record"},
      {tb::Up, "Save changes and go to previous record"},
      {tb::Insert, "Save this record and add a new one"},
  });
  return table;
}

std::string_view FormInsertTips() {
  static const std::string table = PackTips({
      {tb::Insert, "Save record and add another"},
      {tb::Down, "Save record and add another"},
  });
  return table;
}

// Unpacks the table with a ConstantClass whose two items are written into control and text on each
// Next; reading stops when Next returns nonzero.
void SetTips(std::string_view table) {
  WindowEngine* engine = Engine();
  if (engine == nullptr) return;
  uint16_t control = 0;
  char text[256] = {};
  ConstantClass constants;
  constants.Init(constant_end::ByteCount);
  constants.AddItem(constant_item::UShort, FieldRef{FieldType::UShort, &control, sizeof control});
  constants.AddItem(constant_item::PString, FieldRef{FieldType::CString, text, sizeof text});
  constants.Set(table);
  while (constants.Next() == 0) engine->SetTip(control, std::string(text, strnlen(text, sizeof text)));
  constants.Kill();
}

// --- ToolbarTarget ----------------------------------------------------------------------------

void ToolbarTarget::DisplayButtons() {
  WindowEngine* engine = Engine();
  if (engine == nullptr) return;
  // Each toolbar button mirrors one window button: it is enabled only when the target names that
  // window button and the window has it enabled.
  const std::pair<int32_t, int32_t> buttons[] = {
      {tb::Select, SelectButton}, {tb::Delete, DeleteButton}, {tb::Change, ChangeButton},
      {tb::Insert, InsertButton}, {tb::Help, HelpButton}};
  for (const auto& [toolbarButton, windowButton] : buttons) {
    engine->Enable(toolbarButton, windowButton != 0 && engine->IsEnabled(windowButton));
  }
}

void ToolbarTarget::TakeToolbar() { DisplayButtons(); }

uint8_t ToolbarTarget::TryTakeToolbar() {
  // The base target always accepts becoming current.
  TakeToolbar();
  return 1;
}

void ToolbarTarget::TakeEvent(int32_t* /*vcrRequest*/, WindowManager& /*window*/) {
  WindowEngine* engine = Engine();
  if (engine == nullptr || engine->CurrentEvent() != event::Accepted) return;
  int32_t target = 0;
  // Help presses F1 instead of posting; Insert, Change and Delete post Accepted to the window
  // button they map to, and nothing is posted when that button is 0.
  switch (engine->CurrentField()) {
    case tb::Help: engine->PressKey(key::F1); return;
    case tb::Insert: target = InsertButton; break;
    case tb::Change: target = ChangeButton; break;
    case tb::Delete: target = DeleteButton; break;
    default: return;
  }
  if (target != 0) engine->PostEvent(event::Accepted, target);
}

// --- ToolbarListBoxClass ----------------------------------------------------------------------

uint8_t ToolbarListBoxClass::TryTakeToolbar() {
  WindowEngine* engine = Engine();
  // A list target accepts only while its list is visible, so SetTarget(0) settles on the list that
  // is on screen.
  if (Browse == nullptr || engine == nullptr || !engine->IsVisible(Browse->ListControl())) return 0;
  TakeToolbar();
  return 1;
}

void ToolbarListBoxClass::TakeToolbar() {
  SetTips(ListTips());
  DisplayButtons();
}

void ToolbarListBoxClass::DisplayButtons() {
  // History is never offered for a list, and all of Bottom through Locate (2004-2010) are enabled
  // before the base decides Select, Insert, Change, Delete and Help from the window's buttons.
  EnableButton(tb::History, false);
  EnableRange(tb::Bottom, tb::Locate, true);
  ToolbarTarget::DisplayButtons();
}

void ToolbarListBoxClass::TakeEvent(int32_t* vcrRequest, WindowManager& window) {
  WindowEngine* engine = Engine();
  if (engine == nullptr || engine->CurrentEvent() != event::Accepted) return;
  const int32_t list = Browse == nullptr ? 0 : Browse->ListControl();
  int code = 0;
  switch (AcceptedControl()) {
    // Select saves the window, marks it RequestCompleted and closes it.
    case tb::Select:
      window.Update();
      window.Response = RequestCompleted;
      engine->PostEvent(event::CloseWindow);
      return;
    case tb::Bottom: code = event::ScrollBottom; break;
    case tb::Top: code = event::ScrollTop; break;
    case tb::PageDown: code = event::PageDown; break;
    case tb::PageUp: code = event::PageUp; break;
    case tb::Down: code = event::ScrollDown; break;
    case tb::Up: code = event::ScrollUp; break;
    case tb::Locate: code = event::Locate; break;
    // Insert, Change, Delete and Help take the base handling; History falls through to it and is
    // ignored there.
    default:
      ToolbarTarget::TakeEvent(vcrRequest, window);
      return;
  }
  // Without a browse the list is 0 and no scroll event is posted.
  if (list != 0) engine->PostEvent(code, list);
}

// --- ToolbarUpdateClass -----------------------------------------------------------------------

uint8_t ToolbarUpdateClass::TryTakeToolbar() {
  // The form target always accepts becoming current.
  TakeToolbar();
  return 1;
}

void ToolbarUpdateClass::TakeToolbar() {
  // With any other request the tips already set stay.
  if (Request == InsertRecord) {
    SetTips(FormInsertTips());
  } else if (Request == ChangeRecord) {
    SetTips(FormChangeTips());
  }
  DisplayButtons();
}

void ToolbarUpdateClass::DisplayButtons() {
  WindowEngine* engine = Engine();
  if (engine == nullptr) return;
  // Read from the window's own Help button before any toolbar button is changed.
  const bool helpEnabled = HelpButton != 0 && engine->IsEnabled(HelpButton);
  if (Request == InsertRecord) {
    // On an insert form all of Insert through Locate is disabled first; then only Down and Insert,
    // which both save and add another, come back, plus History when the form has history fields
    // and Help as the window allows.
    EnableRange(tb::Insert, tb::Locate, false);
    EnableButton(tb::Down, true);
    EnableButton(tb::Insert, true);
    EnableButton(tb::History, History != 0);
    EnableButton(tb::Help, helpEnabled);
  } else if (Request == ChangeRecord) {
    EnableRange(tb::Insert, tb::Locate, false);
    // On a change form every navigation button from Bottom to Up is usable, since the caller's
    // browse moves after the save.
    EnableRange(tb::Bottom, tb::Up, true);
    EnableButton(tb::Insert, true);
    EnableButton(tb::History, History != 0);
    EnableButton(tb::Help, helpEnabled);
  } else {
    // Any other request disables 2000 through 2011 and leaves Help as it was.
    EnableRange(tb::Insert, tb::History, false);
  }
  // Redraws 2000 through 2012 so the new states show.
  for (int32_t control = tb::Insert; control <= tb::Help; ++control) engine->Display(control);
}

void ToolbarUpdateClass::TakeEvent(int32_t* vcrRequest, WindowManager& window) {
  WindowEngine* engine = Engine();
  if (engine == nullptr || engine->CurrentEvent() != event::Accepted) return;
  const int32_t control = AcceptedControl();
  // Matches Insert (2000) and 2004-2009; Change, Delete, Help and the rest go to the base handler.
  if (control == tb::Insert || (control >= tb::Bottom && control <= tb::Up)) {
    // The form is saved; the browse that called it carries out the navigation afterwards.
    if (vcrRequest != nullptr) *vcrRequest = control;
    window.PostCompleted();
    return;
  }
  ToolbarTarget::TakeEvent(vcrRequest, window);
}

// --- ToolbarClass -----------------------------------------------------------------------------

void ToolbarClass::Init() {
  // Replaces any earlier list, dropping its entries, and leaves no target current.
  List = std::make_unique<std::vector<ToolbarEntry>>();
  current_ = 0;
}

void ToolbarClass::Kill() {
  List.reset();
  current_ = 0;
}

void ToolbarClass::AddTarget(ToolbarTarget& target, int32_t id) {
  MIVO_ASSERT(kModule, List != nullptr, "A toolbar target was added before Init");
  // upper_bound keeps List sorted by Id and puts a new entry after entries with the same Id.
  // Example: Ids 10 and 20 with current_ 2 (Id 20); adding 15 gives row 2, so current_ moves to 3
  // and still names Id 20.
  auto at = std::upper_bound(List->begin(), List->end(), id,
                             [](int32_t value, const ToolbarEntry& e) { return value < e.Id; });
  const size_t row = static_cast<size_t>(at - List->begin()) + 1;
  List->insert(at, ToolbarEntry{id, &target});
  if (current_ >= row) ++current_;  // the current entry keeps being current
  // The target's Control is overwritten with the id it was registered under.
  target.Control = id;
}

void ToolbarClass::SetTarget(int32_t id) {
  MIVO_ASSERT(kModule, List != nullptr, "The toolbar has no targets (Init was not called)");
  // A nonzero id must be registered; that target becomes current and takes the toolbar without
  // being asked.
  if (id != 0) {
    auto it = std::find_if(List->begin(), List->end(),
                           [&](const ToolbarEntry& e) { return e.Id == id; });
    MIVO_ASSERT(kModule, it != List->end(), "The toolbar has no target with this id");
    current_ = static_cast<size_t>(it - List->begin()) + 1;
    it->Item->TakeToolbar();
    return;
  }
  // Every target is asked even after one accepts, so each accepting target runs its TakeToolbar
  // and the last one ends up current.
  for (size_t row = 1; row <= List->size(); ++row) {
    if ((*List)[row - 1].Item->TryTakeToolbar() != 0) current_ = row;
  }
}

void ToolbarClass::DisplayButtons() {
  ToolbarTarget* target = Current();
  MIVO_ASSERT(kModule, target != nullptr, "The toolbar has no current target");
  target->DisplayButtons();
}

void ToolbarClass::TakeEvent(int32_t* vcrRequest, WindowManager& window) {
  // With no current target the event is ignored.
  if (ToolbarTarget* target = Current()) target->TakeEvent(vcrRequest, window);
}

ToolbarTarget* ToolbarClass::Current() const {
  // Guards the 1-based row so that, after Kill or before any target is current, the result is
  // null.
  if (List == nullptr || current_ == 0 || current_ > List->size()) return nullptr;
  return (*List)[current_ - 1].Item;
}

}  // namespace mivo
