// The browse manager's events: the list's scroll, key and selection events, the buttons
// around the list, the update form or edit in place for the highlighted row and the rebuild
// that follows it, and the display of the page with its buttons and thumb.
#include "framework/browse_manager.h"

#include <algorithm>
#include <cstdlib>

#include "framework/browse_window_link.h"
#include "framework/edit_in_place.h"
#include "framework/file_manager.h"
#include "framework/query_by_example.h"
#include "framework/ini_file.h"
#include "framework/popup.h"
#include "framework/toolbar.h"
#include "framework/window_manager.h"
#include "runtime/core/error_state.h"
#include "runtime/files/statements.h"
#include "runtime/window/engine.h"
#include "runtime/window/event_codes.h"
#include "runtime/window/key_codes.h"
#include "runtime/window/listbox_format.h"
#include "runtime/window/listbox_page.h"
#include "runtime/core/runtime_errors.h"

namespace mivo {
namespace {

constexpr const char* kModule = "abbrowse";

WindowEngine* Engine() { return WindowEngine::Current(); }

// A control number of 0 means the browse has no such control, so it counts as absent. So does a
// control the open window lacks, and the check also guards against a null current engine.
bool Exists(int32_t control) {
  WindowEngine* engine = Engine();
  return control != 0 && engine != nullptr && engine->HasControl(control);
}

// Lets UpdateWindow switch optional buttons without checking each one first.
void EnableIfThere(int32_t control, bool enabled) {
  if (Exists(control)) Engine()->Enable(control, enabled);
}

// The locator keys a list alerts: letters, digits, the space and the main keyboard's
// punctuation, plain and with Shift; Backspace for the locators that build up a text.
std::vector<int32_t> LocatorKeys() {
  // The order matters. SetAlerts gives each key the next alert slot from FirstLocatorKey. That
  // makes 75 keys in a row: 26 letters twice, 10 digits, the space, 11 punctuation codes and
  // Backspace.
  std::vector<int32_t> keys;
  for (int32_t letter = key::LetterA; letter < key::LetterA + 26; ++letter) {
    keys.push_back(letter);
    // Each letter is alerted a second time with the Shift bit set.
    keys.push_back(letter | key::ShiftBit);
  }
  for (int32_t digit = key::Digit0; digit < key::Digit0 + 10; ++digit) keys.push_back(digit);
  keys.push_back(key::Space);
  for (int32_t punctuation : {186, 187, 188, 189, 190, 191, 192, 219, 220, 221, 222}) {
    keys.push_back(punctuation);
  }
  keys.push_back(key::Backspace);
  return keys;
}

}  // namespace

// --- The window ----------------------------------------------------------------------------------

void BrowseClass::WindowReset() {
  // With a window, the window's own reset runs; without one, the browse resets its sort and
  // redraws itself.
  if (Window != nullptr) {
    Window->Reset(0);
  } else {
    ResetSort(0);
    UpdateWindow();
  }
}

void BrowseClass::WindowUpdate() {
  if (Window != nullptr) {
    Window->Update();
  } else {
    UpdateViewRecord();
  }
}

uint8_t BrowseClass::WindowRun(uint16_t number, uint8_t request) {
  // Without a window there is nothing to run, and the answer is RequestCancelled, so callers take
  // it as a cancelled request.
  return Window != nullptr ? Window->Run(number, request) : RequestCancelled;
}

uint8_t BrowseClass::WindowRequest() const { return Window != nullptr ? Window->Request : 0; }

// A null result means no VCR request can be pending, so the loop in Ask runs only once.
int32_t* BrowseClass::VCRRequest() const { return Window != nullptr ? Window->VCRRequest : nullptr; }

void BrowseClass::PostToList(int listEvent) {
  // The event is posted for a later pass, not taken now, and only when the list exists on the open
  // window.
  if (Exists(ListControl)) PostEvent(listEvent, ListControl);
}

void BrowseClass::PostAccepted(int32_t control) {
  if (Exists(control)) PostEvent(event::Accepted, control);
}

int32_t BrowseClass::RowUnderMouse() {
  WindowEngine* engine = Engine();
  // Returns the 1-based row under the mouse, or 0 when there is no list or the mouse is past the
  // last loaded row.
  if (!Exists(ListControl)) return 0;
  const Rect rect = engine->ControlRect(ListControl);
  bool header = false;
  // Whether the list's format has a header row changes where the first row starts, so it is read
  // from the window spec entry for the list control.
  if (const WindowSpec* spec = engine->Spec()) {
    for (const ControlSpec& control : spec->controls) {
      if (control.number == ListControl) header = ListFormatHasHeader(control.format);
    }
  }
  const int32_t row = ListRowAt(engine->MouseY() - rect.y, rect.height, header);
  return row <= static_cast<int32_t>(ListQueue->Records()) ? row : 0;
}

// --- Display --------------------------------------------------------------------------------------

void BrowseClass::UpdateWindow() {
  // Nothing is shown until a sort order exists, since CurrentSort needs one.
  if (Sort == nullptr || sortOrders_.empty()) return;
  if (LocatorClass* locator = CurrentSort().Locator) locator->UpdateWindow();
  // Change, Delete and Print need a highlighted row, so they are enabled only when the browse has
  // records.
  const bool rows = Records() != 0;
  EnableIfThere(ChangeControl, rows);
  EnableIfThere(DeleteControl, rows);
  EnableIfThere(PrintControl, rows);
  if (Exists(SelectControl)) {
    // While selecting, Select works only if the window was run for SelectRecord. Otherwise, with
    // HideSelect set, the button is both disabled and hidden.
    if (Selecting) {
      Engine()->Enable(SelectControl, rows && WindowRequest() == SelectRecord);
    } else if (HideSelect) {
      Engine()->Enable(SelectControl, false);
      Engine()->Show(SelectControl, false);
    }
  }
  UpdateThumb();
  if (Toolbar != nullptr && Toolbar->Current() != nullptr) Toolbar->DisplayButtons();
  if (Exists(ListControl)) {
    WindowEngine* engine = Engine();
    // Rows are refilled and the highlight is set to CurrentChoice last, after the buttons and the
    // thumb.
    engine->SetRows(ListControl, RowTexts());
    engine->SetSelectedRow(ListControl, CurrentChoice);
  }
}

// --- Column widths ---------------------------------------------------------------------------------

namespace {
// For list control 12 the entry is ColumnWidths12, so each list in a sector keeps its own widths.
std::string ColumnWidthsEntry(int32_t list) { return "ColumnWidths" + std::to_string(list); }
}  // namespace

void BrowseClass::RestoreColumnWidths(INIClass& ini, std::string_view sector) {
  if (!Exists(ListControl)) return;
  // The text is a comma list such as 120,80,200, which gives three widths in column order. An
  // empty text gives no widths and changes nothing.
  const std::string text = ini.TryFetch(sector, ColumnWidthsEntry(ListControl));
  std::vector<int32_t> widths;
  size_t start = 0;
  while (start < text.size()) {
    const size_t comma = text.find(',', start);
    // atoi stops at the comma and gives 0 for a piece that is not a number, which the range check
    // rejects. The last piece runs to the end, since comma is npos there.
    const int32_t width = std::atoi(text.substr(start, comma - start).c_str());
    if (width <= 0 || width > 10000) return;  // not ours: keep the designed widths
    widths.push_back(width);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (!widths.empty()) Engine()->SetColumnWidths(ListControl, std::move(widths));
}

void BrowseClass::SaveColumnWidths(INIClass& ini, std::string_view sector) {
  if (!Exists(ListControl)) return;
  const std::vector<int32_t> widths = Engine()->ColumnWidths(ListControl);
  if (widths.empty()) return;  // never dragged: the designed widths stand
  std::string text;
  // Widths are joined with commas and no blanks, the form RestoreColumnWidths parses.
  for (size_t i = 0; i < widths.size(); ++i) text += (i == 0 ? "" : ",") + std::to_string(widths[i]);
  ini.Update(sector, ColumnWidthsEntry(ListControl), text);
}

// --- Toolbar --------------------------------------------------------------------------------------

void BrowseClass::AddToolbarTarget(ToolbarClass& toolbar) {
  // The toolbar is held only by its address. ToolbarItem is owned here and reaches the browse
  // through link_.
  Toolbar = &toolbar;
  ToolbarItem = std::make_unique<ToolbarListBoxClass>();
  ToolbarItem->Browse = link_.get();
  Toolbar->AddTarget(*ToolbarItem, ListControl);
  UpdateToolbarButtons();
}

void BrowseClass::UpdateToolbarButtons() {
  // Does nothing before AddToolbarTarget. Calling it again after a button control changes routes
  // the toolbar to the new numbers.
  if (!ToolbarItem || Toolbar == nullptr) return;
  ToolbarItem->InsertButton = InsertControl;
  ToolbarItem->ChangeButton = ChangeControl;
  ToolbarItem->DeleteButton = DeleteControl;
  ToolbarItem->SelectButton = SelectControl;
  Toolbar->SetTarget(ListControl);
}

// --- Events ---------------------------------------------------------------------------------------

uint8_t BrowseClass::TakeEvent() {
  const int code = mivo::CurrentEvent();
  const int field = CurrentField();
  // List events are taken only when the list is the current field. A field of 0 never matches, so
  // a browse without a list takes none of them.
  if (field == ListControl && field != 0) {
    switch (code) {
      case event::ScrollUp:
      case event::ScrollDown:
      case event::PageUp:
      case event::PageDown:
      case event::ScrollTop:
      case event::ScrollBottom:
        TakeScroll(0);
        break;
      case event::ScrollDrag:
      case event::ScrollTrack: {
        // The thumb follows the mouse while it is dragged; the page follows the thumb.
        const int32_t p = Exists(ListControl) ? Engine()->Thumb(ListControl) : 0;
        const FieldRef freeElement = FreeElementField();
        BrowseSortOrder& sort = CurrentSort();
        if (p <= 1) {
          // A drag posts the scroll as a new event for the list, taken on a later pass; tracking
          // scrolls at once.
          if (code == event::ScrollDrag) {
            PostToList(event::ScrollTop);
          } else {
            TakeScroll(event::ScrollTop);
          }
        } else if (p >= 100) {
          if (code == event::ScrollDrag) {
            PostToList(event::ScrollBottom);
          } else {
            TakeScroll(event::ScrollBottom);
          }
        } else if (freeElement.address != nullptr && sort.Thumb != nullptr) {
          FieldFromText(freeElement, sort.Thumb->GetValue(static_cast<uint8_t>(p)));
          ResetFromBuffer();
          if (code == event::ScrollTrack) Engine()->SetThumb(ListControl, p);
        } else if (FileLoaded) {
          CurrentChoice = p * static_cast<int32_t>(ListQueue->Records()) / 100;
          TakeChoiceChanged();
        } else if (code == event::ScrollDrag) {
          if (p < 50) PostToList(event::PageUp);
          if (p > 50) PostToList(event::PageDown);
        }
        break;
      }
      case event::AlertKey:
        TakeKey();
        break;
      case event::NewSelection:
        TakeNewSelection();
        break;
      case event::Locate:
        TakeLocate();
        break;
      default:
        break;
    }
  }
  if (code == event::NewSelection && field == QueryControl && field != 0) {
    MIVO_ASSERT(kModule, Query != nullptr, "A query event without a query");
    // A saved query chosen from the popup is applied as it is; the form is not asked.
    if (Query->Take(Popup.get())) {
      ApplyQuery();
      Query->SetQuickPopup(Popup.get(), QueryControl);
    }
  }
  if (code == event::Accepted && field != 0) {
    // Delete, Change and Insert each bring the record up to date with WindowUpdate before Ask
    // starts.
    if (field == DeleteControl) {
      WindowUpdate();
      Ask(DeleteRecord);
    } else if (field == ChangeControl) {
      WindowUpdate();
      Ask(ChangeRecord);
    } else if (field == InsertControl) {
      WindowUpdate();
      Ask(InsertRecord);
    } else if (field == SelectControl) {
      // Select records a completed response and closes the window; the CloseWindow branch below
      // then handles the record.
      if (Window != nullptr) Window->Response = RequestCompleted;
      PostEvent(event::CloseWindow);
    } else if (field == PrintControl) {
      // The print procedure runs on the updated view record, and UpdateBuffer runs once it
      // returns.
      UpdateViewRecord();
      WindowRun(PrintProcedure, kPrintRequest);
      UpdateBuffer();
    } else if (field == QueryControl) {
      TakeLocate();
    } else if (field == ToolControl) {
      Popup->Toolbox("Browse Actions");
    } else {
      // Any other accepted control may be the locator's own control; TakeAcceptedLocator checks
      // that itself.
      TakeAcceptedLocator();
    }
  }
  // When a selecting window closes, the primary file's buffer is restored from Buffer. After a
  // completed select, the chosen row is then loaded again: the whole view record or the buffer
  // alone, as SelectWholeRecord says.
  if (code == event::CloseWindow && Selecting && Window != nullptr) {
    if (Window->Response == RequestCompleted) {
      Primary->Me->RestoreBuffer(Buffer, nullptr, 0);
      if (SelectWholeRecord) {
        UpdateViewRecord();
      } else {
        UpdateBuffer();
      }
    } else {
      Primary->Me->RestoreBuffer(Buffer, nullptr, 1);
    }
  }
  // The toolbox follows the buttons its entries stand for (enabled as the page allows).
  if (Popup) Popup->FollowMimics();
  // TakeEvent returns 0 whatever it handled.
  return 0;
}

void BrowseClass::TakeAcceptedLocator() {
  LocatorClass* locator = CurrentSort().Locator;
  // Only the current sort's locator counts, and only when the accepted field is that locator's
  // control.
  if (locator == nullptr || locator->Control == 0 || locator->Control != CurrentField()) return;
  if (!locator->TakeAccepted()) return;
  // The view restarts at the free element's position and the queue is refilled from it. The
  // locator is cleared before the redraw.
  ViewManager::Reset(GetFreeElementPosition());
  if (Exists(ListControl)) Engine()->Select(ListControl);
  ResetQueue(reset_mode::FromView);
  locator->Reset();
  UpdateWindow();
  PostNewSelection();
}

uint8_t BrowseClass::TakeKey() {
  const int32_t keyCode = CurrentKeycode();
  // A right-click moves the highlight to the row under it, if there is one, and posts a new
  // selection. TakeNewSelection sees the same key code and opens the popup.
  if (keyCode == key::MouseRightUp) {
    const int32_t row = RowUnderMouse();
    if (row > 0) CurrentChoice = row;
    PostNewSelection();
    return 0;
  }
  LocatorClass* locator = CurrentSort().Locator;
  // A key the locator takes repositions the view from the free element and refills the queue.
  auto offerToLocator = [&] {
    if (locator != nullptr && locator->TakeKey()) {
      ViewManager::Reset(GetFreeElementPosition());
      ResetQueue(reset_mode::FromView);
      return true;
    }
    return false;
  };
  bool handled = false;
  // With rows, every alerted key counts as handled, even one the locator refuses.
  if (ListQueue->Records() != 0) {
    switch (keyCode) {
      case key::Insert: PostAccepted(InsertControl); break;
      case key::Delete: PostAccepted(DeleteControl); break;
      case key::CtrlEnter:
        PostAccepted(ChangeControl);
        // UpdateBuffer runs now, before the posted Change is taken, so the change starts from the
        // highlighted row.
        UpdateBuffer();
        break;
      case key::MouseLeft2:
        // A double-click selects when the browse is selecting and has a Select button; otherwise
        // it changes the row.
        if (Selecting && SelectControl != 0) {
          PostAccepted(SelectControl);
        } else {
          PostAccepted(ChangeControl);
          UpdateBuffer();
        }
        break;
      default:
        offerToLocator();
        break;
    }
    handled = true;
  } else {
    handled = offerToLocator();
    if (keyCode == key::Insert) {
      PostAccepted(InsertControl);
      handled = true;
    }
  }
  // Only a handled key redraws and posts a new selection; the result is then 1.
  if (!handled) return 0;
  UpdateWindow();
  PostNewSelection();
  return 1;
}

void BrowseClass::TakeNewSelection() {
  if (Records() != 0) {
    if (Exists(ListControl)) {
      // The engine's highlight wins when it names a row. The choice is then capped to the loaded
      // rows, so a choice of 12 over 9 rows becomes 9.
      const int32_t selected = Engine()->SelectedRow(ListControl);
      if (selected >= 1) CurrentChoice = selected;
    }
    CurrentChoice = std::min(CurrentChoice, static_cast<int32_t>(ListQueue->Records()));
    LastChoice = CurrentChoice;
    UpdateBuffer();
    // A right-click opens the popup for the row just taken, instead of resetting the window.
    if (CurrentKeycode() == key::MouseRightUp) {
      AskPopup();
      return;
    }
  } else if (CurrentKeycode() == key::MouseRightUp) {
    // An empty list has its popup too: Insert is there, what needs a row is shown disabled.
    AskPopup();
    return;
  }
  WindowReset();
}

void BrowseClass::SetAlerts() {
  WindowEngine* engine = Engine();
  if (!Exists(ListControl)) return;
  engine->SetAlert(ListControl, browse_alert::DoubleClick, key::MouseLeft2);
  engine->SetAlert(ListControl, browse_alert::RightButtonUp, key::MouseRightUp);
  // HasThumb records whether the designed list has a vertical scroll bar, read from the window
  // spec; the engine's own bar is then hidden.
  HasThumb = 0;
  if (const WindowSpec* spec = engine->Spec()) {
    for (const ControlSpec& control : spec->controls) {
      if (control.number == ListControl) HasThumb = (control.attributes & control_attr::VScroll) != 0;
    }
  }
  engine->ShowScrollBar(ListControl, false);
  bool anyLocator = false;
  // Each sort order's locator sets its own alerts. The shared locator keys are added once, and
  // only when at least one order has a locator.
  for (BrowseSortOrder& order : sortOrders_) {
    if (order.Locator != nullptr) {
      order.Locator->SetAlerts(ListControl);
      anyLocator = true;
    }
  }
  if (anyLocator) {
    int slot = browse_alert::FirstLocatorKey;
    for (int32_t keyCode : LocatorKeys()) engine->SetAlert(ListControl, slot++, keyCode);
  }
  // Popup entries come last; they add the Insert, Change and Delete key alerts on the list.
  AddPopupEntries();
}

void BrowseClass::TakeLocate() {
  // Without a query object the Query button does nothing.
  if (Query == nullptr) return;
  // The query holds the values the person gave for its fields; its filter limits the list.
  if (Query->Ask()) ApplyQuery();
  // Queries saved on the form are offered at once, also when it was cancelled.
  if (Query->QuickPopup && Popup != nullptr) Query->SetQuickPopup(Popup.get(), QueryControl);
}

void BrowseClass::SetFilterForAllOrders(std::string_view filter, std::string_view id) {
  // Sort orders are numbered from 1. Each in turn is made current so SetFilter applies to it, and
  // the sort that was current is put back afterwards.
  const uint8_t current = CurrentSortNumber();
  for (uint8_t order = 1; order <= sortOrders_.size(); ++order) {
    ViewManager::SetSort(order);
    SetFilter(filter, id);
  }
  ViewManager::SetSort(current);
}

void BrowseClass::ApplyQuery() {
  {
    // Every query filter goes under the same id, whether on the current order alone or on all
    // orders when QueryShared is set.
    const std::string filter = Query->GetFilter();
    if (QueryShared) {
      SetFilterForAllOrders(filter, "9 - QBE");
    } else {
      SetFilter(filter, "9 - QBE");
    }
    // The filter text is shown in QueryResult when the window has that control.
    if (Exists(QueryResult)) Engine()->SetText(QueryResult, filter);
    ResetSort(1);
  }
}

// --- Update form and edit in place ----------------------------------------------------------------

uint8_t BrowseClass::Ask(uint8_t request) {
  // The response starts as RequestCancelled. The loop runs once more for each VCR request left
  // pending by the form or by edit in place.
  uint8_t response = RequestCancelled;
  do {
    // The pending VCR request is cleared before each round, so only a new one keeps the loop
    // going.
    if (int32_t* vcrRequest = VCRRequest()) *vcrRequest = 0;
    // A right-click keycode is cleared so the NewSelection posted after the form does not open the
    // popup again.
    if (CurrentKeycode() == key::MouseRightUp) {
      if (WindowEngine* engine = Engine()) engine->SetKeycode(0);
    }
    if (AskProcedure != 0) {
      // An insert primes a fresh record before the procedure runs.
      if (request == InsertRecord) PrimeRecord(0);
      response = WindowRun(AskProcedure, request);
      // request and response go by reference, since ResetFromAsk may turn the next round into an
      // insert.
      ResetFromAsk(request, response);
    } else {
      response = AskRecord(request);
    }
  } while (VCRRequest() != nullptr && *VCRRequest() != 0);
  return response;
}

uint8_t BrowseClass::AskRecord(uint8_t request) {
  // Edit in place uses the manager set on EIP, creating one on first use.
  CheckEIP();
  return EIP->Run(request);
}

void BrowseClass::CheckEIP() {
  // A manager set from outside is used as it is. Only one made here is owned, in ownEip_, and for
  // it FreeEIP is set to 1.
  if (EIP != nullptr) return;
  ownEip_ = std::make_unique<BrowseEIPManager>();
  EIP = ownEip_.get();
  FreeEIP = 1;
  EIP->BC = this;
  // It shares the window's error object and VCR request, so a VCR move made during edit in place
  // keeps the loop in Ask going.
  EIP->Errors = Window != nullptr ? Window->Errors : nullptr;
  EIP->VCRRequest = Window != nullptr ? Window->VCRRequest : nullptr;
}

void BrowseClass::ResetFromAsk(uint8_t& request, uint8_t& response) {
  // A completed request flushes the view and clears the error. A deleted row is then dropped from
  // the queue and the list rebuilt around the highlight; other completions reload from the file.
  if (response == RequestCompleted) {
    files::Flush(*View);
    ClearError();
    if (request == DeleteRecord) {
      DeleteRow(CurrentChoice);
      ResetQueue(reset_mode::AroundHighlight);
    } else {
      ResetFromFile();
    }
  } else {
    // A cancelled request only rebuilds around the highlight.
    ResetQueue(reset_mode::AroundHighlight);
  }
  int32_t* vcrRequest = VCRRequest();
  const int32_t pending = vcrRequest != nullptr ? *vcrRequest : 0;
  // A VCR Insert, or Next during an insert, carries on inserting. request becomes InsertRecord and
  // the primary record is cleared for the next round.
  if (pending == vcr::Insert || (pending == vcr::Next && request == InsertRecord)) {
    request = InsertRecord;
    Primary->Me->Current().ClearRecord();
  } else if (pending != 0) {
    // Any other pending move scrolls the list before the next round.
    TakeVCRScroll(pending);
  }
  // The window is brought back only when no VCR request is left: view, rows, a new selection and
  // focus on the list.
  if (vcrRequest == nullptr || *vcrRequest == 0) {
    ResetFromView();
    UpdateWindow();
    PostNewSelection();
    if (Exists(ListControl)) Engine()->Select(ListControl);
  }
}

// --- Popup menu -----------------------------------------------------------------------------------

void BrowseClass::AddPopupEntries() {
  // Without a popup, the Insert, Change and Delete keys get no alert either.
  if (!Popup) return;
  WindowEngine* engine = Engine();
  if (InsertControl != 0) {
    engine->SetAlert(ListControl, browse_alert::InsertKey, key::Insert);
    // Each entry mirrors its button, and its key is alerted on the list so TakeKey receives it.
    Popup->AddItemMimic("!&Insert", InsertControl, "&Insert");
  }
  if (ChangeControl != 0) {
    engine->SetAlert(ListControl, browse_alert::ChangeKey, key::CtrlEnter);
    Popup->AddItemMimic("!&Change", ChangeControl, "&Change");
  }
  if (DeleteControl != 0) {
    engine->SetAlert(ListControl, browse_alert::DeleteKey, key::Delete);
    Popup->AddItemMimic("!&Delete", DeleteControl, "&Delete");
  }
  if (PrintControl != 0) Popup->AddItemMimic("!&Print", PrintControl, "&Print");
  // The Query entry, after a separator, is added only when the button is visible on the open
  // window.
  if (QueryControl != 0 && Exists(QueryControl) && engine->IsVisible(QueryControl)) {
    Popup->AddItem("-", "Separator2");
    Popup->AddItemMimic("!&Query", QueryControl, "&Query");
  }
  // Select appears only for a selecting browse.
  if (SelectControl != 0 && Selecting) Popup->AddItemMimic("!&Select", SelectControl, "&Select");
  if (ToolControl != 0) {
    Popup->AddItem("-", "Separator3");
    Popup->AddItemMimic("!&Toolbox", ToolControl, "&Toolbox");
    // The Toolbox entry, after its own separator, is tied to the toolbox that ToolControl opens in
    // TakeEvent.
    Popup->SetToolbox("&Toolbox", 0);
  }
}

void BrowseClass::AskPopup() {
  if (Popup) Popup->Ask();
}

}  // namespace mivo
