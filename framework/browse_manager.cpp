// The browse manager's page logic: set-up, the fill from the boundary row's position,
// scrolling by row, page and end, rebuilding the page around a record, the thumb, sort
// orders and ranges.
#include "framework/browse_manager.h"

#include <algorithm>

#include "framework/browse_window_link.h"
#include "framework/edit_in_place.h"
#include "framework/error_manager.h"
#include "framework/file_manager.h"
#include "framework/popup.h"
#include "framework/query_by_example.h"
#include "framework/toolbar.h"
#include "framework/window_manager.h"
#include "runtime/core/error_state.h"
#include "runtime/files/statements.h"
#include "runtime/window/engine.h"
#include "runtime/window/event_codes.h"
#include "runtime/window/listbox_format.h"
#include "runtime/window/listbox_page.h"
#include "runtime/core/runtime_errors.h"

namespace mivo {
namespace {

// Module name passed to every assertion in this file.
constexpr const char* kModule = "abbrowse";

std::string Clipped(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

// May be null when no window engine runs, so callers test it before use.
WindowEngine* Engine() { return WindowEngine::Current(); }

// A position as the queue stores it (padded to the field's size) against one from the view.
bool SamePosition(const std::string& stored, const std::string& position) {
  // Stored "P1   " matches "P1", but an empty position never matches anything.
  if (position.empty() || stored.size() < position.size()) return false;
  if (stored.compare(0, position.size(), position) != 0) return false;
  return std::all_of(stored.begin() + static_cast<std::ptrdiff_t>(position.size()), stored.end(),
                     [](char c) { return c == ' ' || c == '\0'; });
}

}  // namespace

BrowseClass::BrowseClass() = default;
BrowseClass::~BrowseClass() = default;

// --- Set-up ---------------------------------------------------------------------------------------

void BrowseClass::Init(int32_t listControl, const FieldRef& viewPosition, views::View& view,
                       Queue& listQueue, RelationManager& primary, WindowManager* window) {
  ListControl = listControl;
  ViewPosition = viewPosition;
  ListQueue = &listQueue;
  Window = window;
  // Both order lists are emptied before ViewManager::Init receives viewOrders_, so sort numbers
  // restart at 1 and sortOrders_ stays index-aligned with the view manager's orders.
  sortOrders_.clear();
  viewOrders_.clear();
  Sort = &sortOrders_;
  Fields = std::make_unique<FieldPairsClass>();
  Fields->Init();
  Popup = std::make_unique<PopupClass>();
  MIVO_ASSERT(kModule, Popup != nullptr, "Unable to create the popup menu");
  Popup->Init();
  EditList = std::make_unique<std::vector<EditListEntry>>();
  RetainRow = 1;
  ViewManager::Init(view, primary, &viewOrders_);
  link_ = std::make_unique<WindowLink>(*this);
  // Without a window manager the link exists but is registered nowhere.
  if (Window != nullptr) Window->AddItem(*link_);
  if (Selecting) {
    Primary->Me->UseFile(3);
    Buffer = Primary->Me->SaveBuffer();
  }
}

// The view manager's order is added first; the assertion keeps the two lists in step, so sort
// number n is sortOrders_[n - 1].
uint8_t BrowseClass::AddSortOrder(StepClass* thumb, files::KeyDescriptor* key) {
  BrowseSortOrder order;
  const uint8_t number = ViewManager::AddSortOrder(key);
  order.Thumb = thumb;
  order.Resets = std::make_unique<BufferedPairsClass>();
  order.Resets->Init();
  sortOrders_.push_back(std::move(order));
  MIVO_ASSERT(kModule, sortOrders_.size() == number, "Unable to add the sort order");
  return number;
}

void BrowseClass::AddLocator(LocatorClass* locator) {
  MIVO_ASSERT(kModule, !sortOrders_.empty(), "A locator needs a sort order");
  // The locator goes to the order added last, so AddLocator must follow its AddSortOrder.
  sortOrders_.back().Locator = locator;
}

void BrowseClass::AddField(const FieldRef& recordField, const FieldRef& queueField) {
  Fields->AddPair(recordField, queueField);
}

void BrowseClass::AddResetField(const FieldRef& field) { CurrentSort().Resets->AddPair(field, field); }

BrowseSortOrder& BrowseClass::CurrentSort() {
  return sortOrders_[static_cast<size_t>(CurrentSortNumber() - 1)];
}

uint8_t BrowseClass::CurrentSortNumber() {
  SortOrder& current = CurrentOrder();
  // Index of the current order within Order, plus one: the third entry gives 3.
  return static_cast<uint8_t>(&current - Order->data() + 1);
}

FieldRef BrowseClass::FreeElementField() {
  SortOrder& current = CurrentOrder();
  const uint8_t position = GetFreeElementPosition();
  if (current.MainKey == nullptr || position == 0) return {};
  return Primary->Me->GetField(*current.MainKey, position);
}

void BrowseClass::Kill() {
  // Sort is null before Init and after a Kill, so a second Kill returns at once.
  if (Sort == nullptr) return;
  for (BrowseSortOrder& order : sortOrders_) {
    if (order.Thumb != nullptr) order.Thumb->Kill();
    if (order.Resets) {
      order.Resets->Kill();
      order.Resets.reset();
    }
    // Locators and thumbs are only told to end; the browse does not delete them.
    if (order.Locator != nullptr) order.Locator->Destruct();
  }
  ViewManager::Kill();
  sortOrders_.clear();
  Sort = nullptr;
  if (Fields) {
    Fields->Kill();
    Fields.reset();
  }
  if (Popup) {
    Popup->Kill();
    Popup.reset();
  }
  ToolbarItem.reset();
  if (Query != nullptr) Query->Kill();
  if (EIP != nullptr && FreeEIP) {
    ownEip_.reset();
    EIP = nullptr;
  }
  if (EditList) {
    for (EditListEntry& entry : *EditList) {
      // Only edit controls the edit-in-place manager created (FreeUp) are deleted here.
      if (entry.FreeUp && entry.Control != nullptr) {
        entry.Control->Kill();
        delete entry.Control;
        entry.Control = nullptr;
      }
    }
    EditList.reset();
  }
}

// --- The page -------------------------------------------------------------------------------------

int32_t BrowseClass::Records() {
  const int32_t rows = ListQueue == nullptr ? 0 : static_cast<int32_t>(ListQueue->Records());
  if (Sort != nullptr && !sortOrders_.empty()) {
    // Side effect: the locator's entry control is disabled while the page is empty.
    if (LocatorClass* locator = CurrentSort().Locator) locator->SetEnabled(rows != 0);
  }
  if (rows == 0) CurrentChoice = 0;
  return rows;
}

// Rows below 1 are rejected, so CurrentChoice 0 reads nothing.
bool BrowseClass::GetRow(int32_t row) { return row >= 1 && ListQueue->Get(row); }

std::string BrowseClass::RowPosition() const { return FieldToText(ViewPosition); }

void BrowseClass::DeleteRow(int32_t row) {
  if (GetRow(row)) ListQueue->Delete();
}

void BrowseClass::UpdateBuffer() {
  // Copies the highlighted row's queue fields into the record fields, or clears the record fields
  // when there is no such row.
  if (Records() != 0 && GetRow(CurrentChoice)) {
    Fields->AssignRightToLeft();
  } else {
    Fields->ClearLeft();
  }
}

void BrowseClass::SetQueueRecord() {
  Fields->AssignLeftToRight();
  // The position goes last, after the displayed fields, matching the queue layout.
  FieldFromText(ViewPosition, files::Position(*View));
}

void BrowseClass::UpdateViewRecord() {
  if (Records() == 0) return;
  if (WindowEngine* engine = Engine(); engine != nullptr && engine->HasControl(ListControl)) {
    const int32_t selected = engine->SelectedRow(ListControl);
    // A selection in the list control takes precedence over the stored CurrentChoice.
    if (selected >= 1) CurrentChoice = selected;
  }
  if (GetRow(CurrentChoice)) files::Reget(*View, RowPosition());
}

std::vector<std::string> BrowseClass::RowTexts() {
  std::vector<std::string> rows;
  const int32_t count = ListQueue == nullptr ? 0 : static_cast<int32_t>(ListQueue->Records());
  rows.reserve(static_cast<size_t>(count));
  for (int32_t row = 1; row <= count; ++row) {
    if (!ListQueue->Get(row)) break;
    std::string text;
    bool first = true;
    for (const FieldPair& pair : *Fields->List) {
      if (!first) text += '\t';
      first = false;
      // Each column is clipped before the tab, so trailing padding never reaches the row text.
      text += Clipped(FieldToText(pair.Right));
    }
    rows.push_back(std::move(text));
  }
  return rows;
}

// --- Reading --------------------------------------------------------------------------------------

uint8_t BrowseClass::ValidateRecord() {
  if (Sort != nullptr && !sortOrders_.empty()) {
    if (LocatorClass* locator = CurrentSort().Locator) return locator->ValidateRecord();
  }
  return 0;
}

uint8_t BrowseClass::Next() {
  const uint8_t result = ViewManager::Next();
  // A notify result refreshes the reset baseline; a fatal one asks the window to close.
  if (result == LevelNotify) UpdateResets();
  if (result == LevelFatal && Engine() != nullptr) PostEvent(event::CloseWindow);
  return result;
}

uint8_t BrowseClass::Previous() {
  const uint8_t result = ViewManager::Previous();
  if (result == LevelNotify) UpdateResets();
  if (result == LevelFatal && Engine() != nullptr) PostEvent(event::CloseWindow);
  return result;
}

void BrowseClass::ResetToEnd(bool forward) {
  if (Sort != nullptr && !sortOrders_.empty()) {
    // A filtering locator writes its limit into the free element; Reset then keys on the
    // components up to that element.
    if (LocatorClass* locator = CurrentSort().Locator; locator != nullptr && locator->SetLimitValue(forward)) {
      ViewManager::Reset(GetFreeElementPosition());
      return;
    }
  }
  ViewManager::Reset();
}

void BrowseClass::Fetch(uint8_t direction) {
  const bool forward = direction == fill::Forward;
  // Quick scan is switched on only for fills of more than one row and switched off on every exit.
  if (QuickScan && ItemsToFill > 1) Primary->SetQuickScan(1, 0);
  std::string boundary;
  bool checkFirst = false;
  const int32_t rows = static_cast<int32_t>(ListQueue->Records());
  // The boundary is the last row for a forward fill and the first row for a backward one.
  if (rows > 0 && GetRow(forward ? rows : 1)) {
    boundary = RowPosition();
    Open();
    // The boundary record may have gone (another station deleted it): then the fill goes on
    // from its key values, which the row shows.
    files::Reget(*View, boundary);
    if (ERRORCODE() == 0) {
      files::Reset(*View, boundary);
      // When the boundary record is still there, the first read returns it again, so checkFirst
      // marks it for skipping.
      checkFirst = ERRORCODE() == 0;
    }
    if (!checkFirst) {
      ClearError();
      Fields->AssignRightToLeft();
      // Otherwise the row's displayed fields go back into the record and the view is positioned
      // from their key values.
      ViewManager::Reset(GetFreeElementPosition());
    }
  }
  while (ItemsToFill != 0) {
    const uint8_t result = forward ? Next() : Previous();
    // Notify ends the fill at the end of the order; the rows still owed are left in ItemsToFill.
    if (result == LevelNotify) break;
    if (result != LevelBenign) {
      if (QuickScan) Primary->SetQuickScan(0, 0);
      shortFill_ = true;
      return;
    }
    if (checkFirst) {
      checkFirst = false;
      // The repeated boundary record is skipped without counting against ItemsToFill.
      if (SamePosition(boundary, files::Position(*View))) continue;
    }
    if (static_cast<int32_t>(ListQueue->Records()) >= LastItems && LastItems > 0) {
      // A full page drops its far row: with LastItems 10 and 10 rows, a forward fill deletes row 1
      // before adding at the bottom.
      DeleteRow(forward ? 1 : static_cast<int32_t>(ListQueue->Records()));
    }
    SetQueueRecord();
    if (forward) {
      ListQueue->Add();
    } else {
      ListQueue->AddAt(1);
    }
    --ItemsToFill;
  }
  if (QuickScan) Primary->SetQuickScan(0, 0);
  // The thumb needs this: a short fill means the page reached an end of the order.
  shortFill_ = ItemsToFill != 0;
}

// --- Scrolling ------------------------------------------------------------------------------------

void BrowseClass::ScrollOne(int scrollEvent) {
  CurrentEvent = scrollEvent;
  const int32_t rows = static_cast<int32_t>(ListQueue->Records());
  // Inside the page only the highlight moves; at its edge one row is fetched, and on a full page
  // the far row drops, so the same CurrentChoice shows the new row.
  if (scrollEvent == event::ScrollUp && CurrentChoice > 1) {
    --CurrentChoice;
  } else if (scrollEvent == event::ScrollDown && CurrentChoice < rows) {
    ++CurrentChoice;
  } else if (!FileLoaded) {
    ItemsToFill = 1;
    Fetch(scrollEvent == event::ScrollUp ? fill::Backward : fill::Forward);
  }
}

void BrowseClass::ScrollPage(int scrollEvent) {
  CurrentEvent = scrollEvent;
  int32_t n = VisibleRows();
  if (!FileLoaded) {
    ItemsToFill = n;
    Fetch(scrollEvent == event::PageUp ? fill::Backward : fill::Forward);
    // n becomes the rows the fill could not bring in: with 10 visible rows, 10 fetched leaves the
    // highlight where it is as the page shifts under it, while only 4 fetched moves it 6 rows
    // toward the end.
    n = ItemsToFill;
  }
  const int32_t rows = static_cast<int32_t>(ListQueue->Records());
  if (scrollEvent == event::PageUp) {
    CurrentChoice = std::max(1, CurrentChoice - n);
  } else {
    CurrentChoice = std::min(rows, CurrentChoice + n);
  }
}

void BrowseClass::ScrollEnd(int scrollEvent) {
  CurrentEvent = scrollEvent;
  if (!FileLoaded) {
    ListQueue->Free();
    const bool top = scrollEvent == event::ScrollTop;
    // Top reads forward from the start of the order; bottom reads backward from its end.
    ResetToEnd(top);
    ItemsToFill = VisibleRows();
    Fetch(top ? fill::Forward : fill::Backward);
  }
  CurrentChoice = scrollEvent == event::ScrollTop ? 1 : static_cast<int32_t>(ListQueue->Records());
}

void BrowseClass::TakeScroll(int scrollEvent) {
  // 0 means the event being handled now.
  if (scrollEvent == 0) scrollEvent = mivo::CurrentEvent();
  if (ListQueue->Records() != 0) {
    switch (scrollEvent) {
      case event::ScrollUp:
      case event::ScrollDown: ScrollOne(scrollEvent); break;
      case event::PageUp:
      case event::PageDown: ScrollPage(scrollEvent); break;
      case event::ScrollTop:
      case event::ScrollBottom: ScrollEnd(scrollEvent); break;
      default: break;
    }
  }
  // Runs even for an empty list, so selection, locator and buffer stay in step.
  TakeChoiceChanged();
}

void BrowseClass::TakeChoiceChanged() {
  PostNewSelection();
  BrowseSortOrder& sort = CurrentSort();
  // Moving in the list restarts an incremental locator's text; a filter locator's Set keeps it.
  if (sort.Locator != nullptr) sort.Locator->Set();
  if (sort.Thumb == nullptr) UpdateThumbFixed();
  UpdateBuffer();
}

void BrowseClass::TakeVCRScroll(int32_t request) {
  int scrollEvent = 0;
  switch (request) {
    case vcr::Next: scrollEvent = event::ScrollDown; break;
    case vcr::Previous: scrollEvent = event::ScrollUp; break;
    case vcr::PageDown: scrollEvent = event::PageDown; break;
    case vcr::PageUp: scrollEvent = event::PageUp; break;
    case vcr::First: scrollEvent = event::ScrollTop; break;
    case vcr::Last: scrollEvent = event::ScrollBottom; break;
    // Requests other than navigation are ignored here.
    default: return;
  }
  TakeScroll(scrollEvent);
  WindowReset();
  WindowUpdate();
}

// --- Rebuilding the page --------------------------------------------------------------------------

void BrowseClass::LocateHighlight(const std::string& highlight, bool retainRow, int32_t saved,
                                  int32_t* offset) {
  if (highlight.empty()) {
    CurrentChoice = 1;
  } else {
    CurrentChoice = 0;
    const int32_t rows = static_cast<int32_t>(ListQueue->Records());
    for (int32_t row = 1; row <= rows; ++row) {
      if (GetRow(row) && RowPosition() == highlight) {
        CurrentChoice = row;
        break;
      }
    }
  }
  // offset is how far the highlight moved from its saved row: saved 5 found at row 3 gives 2,
  // meaning two rows are still wanted above it.
  if (retainRow) *offset = saved - CurrentChoice;
}

void BrowseClass::ResetQueue(uint8_t mode) {
  // A hidden list defers the load; LoadPending makes the next SetSort reload it.
  if (!ListVisible() && !ActiveInvisible) {
    LoadPending = 1;
    return;
  }
  Loaded = 1;
  LoadPending = 0;
  SetBusy(true);
  if (LastItems <= 0) LastItems = VisibleRows();
  if (CurrentChoice == 0) CurrentChoice = 1;
  int32_t offset = 0;
  std::string highlight;
  bool wasEmpty = false;
  if (mode == reset_mode::FromView) {
    // FromView keeps the rows above the highlight: CurrentChoice 4 asks for 3 rows before it.
    if (RetainRow) offset = CurrentChoice - 1;
  } else if (ListQueue->Records() != 0) {
    // A choice beyond the page falls back to the last row as the highlight.
    if (!GetRow(CurrentChoice)) GetRow(static_cast<int32_t>(ListQueue->Records()));
    highlight = RowPosition();
    GetRow(1);
    const std::string first = RowPosition();
    Open();
    // Rebuilds forward from the old first row; if that record has gone, from the start of the
    // order.
    files::Reset(*View, first);
    if (ERRORCODE() != 0) {
      ClearError();
      ResetToEnd(true);
    }
  } else {
    ResetToEnd(true);
    // An empty page starts from the beginning, and the backward fill is skipped.
    wasEmpty = true;
  }
  const int32_t saved = RetainRow ? CurrentChoice : 0;
  ListQueue->Free();

  // The forward fill leaves room for the offset rows that the backward fill adds later.
  ItemsToFill = LastItems - offset;
  Fetch(fill::Forward);
  const bool shortForward = ItemsToFill != 0;
  if (highlight.empty() && ListQueue->Records() != 0) {
    GetRow(1);
    highlight = RowPosition();
  }
  LocateHighlight(highlight, RetainRow != 0, saved, &offset);
  // Nothing was found forward, so the view is placed at the end for the backward fill.
  if (ListQueue->Records() == 0) ResetToEnd(false);

  // AllowUnfilled skips topping up a short page, but the offset rows above the highlight are still
  // fetched.
  ItemsToFill = AllowUnfilled ? 0 : LastItems - static_cast<int32_t>(ListQueue->Records());
  if (!wasEmpty && (ItemsToFill != 0 || offset > 0)) {
    ItemsToFill = std::max(ItemsToFill, offset);
    Fetch(fill::Backward);
    if (highlight.empty() && ListQueue->Records() != 0) {
      GetRow(static_cast<int32_t>(ListQueue->Records()));
      highlight = RowPosition();
    }
    LocateHighlight(highlight, RetainRow != 0, saved, &offset);
  }
  const int32_t rows = static_cast<int32_t>(ListQueue->Records());
  // The forward fill is repeated when the highlight sits above its saved row, or when the page is
  // short but the first forward fill had not reached the end.
  if (RetainRow && (offset < 0 || (rows < LastItems && !shortForward))) {
    ItemsToFill = std::max(-offset, LastItems - rows);
    Fetch(fill::Forward);
    LocateHighlight(highlight, true, saved, &offset);
  }
  while (static_cast<int32_t>(ListQueue->Records()) > LastItems) {
    // Excess rows leave from the top while the highlight is below its saved row, shifting
    // CurrentChoice with them; otherwise they leave from the bottom.
    if (offset < 0) {
      DeleteRow(1);
      ++offset;
      --CurrentChoice;
    } else {
      DeleteRow(static_cast<int32_t>(ListQueue->Records()));
    }
  }
  if (CurrentChoice <= 0) CurrentChoice = 1;
  if (Records() != 0) {
    CurrentChoice = std::min(CurrentChoice, static_cast<int32_t>(ListQueue->Records()));
    UpdateBuffer();
  } else {
    // An empty list leaves no current record.
    Primary->Me->Current().ClearRecord();
  }
  SetBusy(false);
}

void BrowseClass::ResetFromView() {
  SetBusy(true);
  ResetThumbLimits();
  SetBusy(false);
}

void BrowseClass::ResetThumbLimits() {
  BrowseSortOrder& sort = CurrentSort();
  const FieldRef freeElement = FreeElementField();
  // Limits are set only for a thumb that asks for them, and only when the order has a free
  // element.
  if (sort.Thumb == nullptr || !sort.Thumb->SetLimitNeeded() || freeElement.address == nullptr) return;
  if (!AllowUnfilled && static_cast<int32_t>(ListQueue->Records()) < LastItems) return;
  // The record is saved byte for byte because the two reads below overwrite it.
  std::vector<uint8_t> saved(Primary->Me->RecordAddress(), Primary->Me->RecordAddress() + Primary->Me->RecordSize());
  ResetToEnd(false);
  // The last record's free element is copied as the high limit; then the first record, read next,
  // leaves the low limit in the field itself.
  if (Previous() == LevelBenign) {
    std::vector<uint8_t> high(freeElement.size);
    std::copy_n(static_cast<uint8_t*>(freeElement.address), freeElement.size, high.begin());
    ResetToEnd(true);
    if (Next() == LevelBenign) {
      FieldRef highField = freeElement;
      highField.address = high.data();
      sort.Thumb->SetLimit(freeElement, highField);
    }
  }
  std::copy(saved.begin(), saved.end(), Primary->Me->RecordAddress());
  UpdateBuffer();
}

void BrowseClass::ResetFromFile() {
  Open();
  files::ResetView(*View);
  // Precondition: the file's record must position the view, since the page is rebuilt from there.
  MIVO_ASSERT(kModule, ERRORCODE() == 0, "The view could not be positioned on the file's record");
  ResetQueue(reset_mode::FromView);
}

void BrowseClass::ResetFromBuffer() {
  SortOrder& current = CurrentOrder();
  const uint8_t components =
      current.MainKey == nullptr ? 1 : static_cast<uint8_t>(current.MainKey->ComponentCount());
  ViewManager::Reset(components);
  ResetQueue(reset_mode::FromView);
  UpdateWindow();
}

// --- Sort orders and ranges -----------------------------------------------------------------------

uint8_t BrowseClass::ResetSort(uint8_t force) { return SetSort(CurrentSortNumber(), force); }

uint8_t BrowseClass::SetSort(uint8_t newOrder, uint8_t force) {
  uint8_t changed = 0;
  if (ViewManager::SetSort(newOrder) != 0) {
    // A new order restarts the locator.
    if (LocatorClass* locator = CurrentSort().Locator) locator->Set();
    changed = 1;
  }
  const uint8_t rangeChanged = ApplyRange();
  // The range is applied even when the order is unchanged; any change, force, a first load or a
  // pending load reloads the list.
  if (rangeChanged || changed || force || !Loaded || LoadPending) {
    ResetResets();
    Open();
    ApplyOrder();
    ApplyFilter();
    if ((Selecting || StartAtCurrent) && !Loaded) {
      // The first load of a selecting browse starts at the record already in the buffer.
      ViewManager::Reset(GetFreeElementPosition());
      ResetQueue(reset_mode::FromView);
    } else if (ListQueue->Records() != 0) {
      // The queue buffer holds the highlighted row (UpdateBuffer read it last).
      GetRow(std::max(1, std::min(CurrentChoice, static_cast<int32_t>(ListQueue->Records()))));
      files::Reset(*View, RowPosition());
      // If the highlighted row's record cannot position the view, the page is rebuilt around the
      // highlight instead.
      if (ERRORCODE() != 0) {
        ClearError();
        ResetQueue(reset_mode::AroundHighlight);
      } else {
        ResetQueue(reset_mode::FromView);
      }
    } else {
      ResetQueue(reset_mode::AroundHighlight);
    }
    // While the load is still pending (hidden list), selection and thumb limits wait.
    if (!LoadPending) {
      PostNewSelection();
      ResetFromView();
      changed = 1;
    }
  }
  UpdateBuffer();
  return changed;
}

uint8_t BrowseClass::ApplyRange() {
  uint8_t changed = 0;
  const int32_t visible = VisibleRows();
  // A change in page size counts as a change unless the whole file is loaded.
  if (visible != LastItems) {
    LastItems = visible;
    if (!FileLoaded) changed = 1;
  } else {
    changed = ViewManager::ApplyRange();
    // The reset fields are compared with the values ResetResets last buffered.
    if (!changed && Sort != nullptr && !sortOrders_.empty() && !CurrentSort().Resets->EqualLeftBuffer()) changed = 1;
  }
  if (changed) LoadPending = 1;
  return changed;
}

void BrowseClass::ResetResets() {
  // Stores the current values of the reset fields as the baseline for ApplyRange.
  if (Sort != nullptr && !sortOrders_.empty()) CurrentSort().Resets->AssignLeftToBuffer();
}

void BrowseClass::UpdateResets() { ResetResets(); }

// --- The thumb ------------------------------------------------------------------------------------

void BrowseClass::UpdateThumb() {
  WindowEngine* engine = Engine();
  if (engine == nullptr || !engine->HasControl(ListControl)) return;
  // The scroll bar shows only when the page is full and not empty.
  if (HasThumb && static_cast<int32_t>(ListQueue->Records()) >= VisibleRows() && ListQueue->Records() != 0) {
    engine->ShowScrollBar(ListControl, true);
    BrowseSortOrder& sort = CurrentSort();
    const FieldRef freeElement = FreeElementField();
    if (sort.Thumb == nullptr || freeElement.address == nullptr) {
      UpdateThumbFixed();
    } else if (Loaded && !LoadPending) {
      // The highlighted row is loaded first so the percentile comes from its free element.
      UpdateBuffer();
      engine->SetThumb(ListControl, sort.Thumb->GetPercentile(freeElement));
    }
  } else {
    engine->ShowScrollBar(ListControl, false);
  }
}

void BrowseClass::UpdateThumbFixed() {
  int32_t position = 50;
  const int32_t rows = static_cast<int32_t>(ListQueue->Records());
  if (FileLoaded) {
    // With the file loaded, the position is by row: row 3 of 12 gives 25.
    if (rows > 0) position = CurrentChoice * 100 / rows;
  } else if (shortFill_) {
    const bool downwards = CurrentEvent == event::ScrollDown || CurrentEvent == event::PageDown ||
                           CurrentEvent == event::ScrollBottom;
    // Otherwise the thumb stays at 50 unless a short fill reached an end: 100 at the last row
    // going down, 0 at the first row going up.
    if (downwards && CurrentChoice == rows) {
      position = 100;
    } else if (!downwards && CurrentChoice == 1) {
      position = 0;
    }
  }
  fixedThumb_ = position;
  if (WindowEngine* engine = Engine(); engine != nullptr && engine->HasControl(ListControl)) {
    engine->SetThumb(ListControl, position);
  }
}

// --- The list -------------------------------------------------------------------------------------

int32_t BrowseClass::VisibleRows() {
  WindowEngine* engine = Engine();
  // Without the control, the page size is LastItems, at least 1.
  if (engine == nullptr || !engine->HasControl(ListControl)) return std::max(LastItems, 1);
  const Rect rect = engine->ControlRect(ListControl);
  const WindowSpec* spec = engine->Spec();
  bool header = false;
  if (spec != nullptr) {
    for (const ControlSpec& control : spec->controls) {
      if (control.number == ListControl) header = ListFormatHasHeader(control.format);
    }
  }
  return ListPageRows(rect.height, header);
}

bool BrowseClass::ListVisible() {
  WindowEngine* engine = Engine();
  // With no engine the list counts as visible, so ResetQueue loads at once.
  if (engine == nullptr || !engine->HasControl(ListControl)) return true;
  return engine->IsVisible(ListControl);
}

void BrowseClass::PostNewSelection() {
  WindowEngine* engine = Engine();
  if (engine == nullptr || !engine->HasControl(ListControl)) return;
  engine->SetSelectedRow(ListControl, CurrentChoice);
  // The row is selected before the event is posted, so its handler sees the new choice.
  engine->PostEvent(event::NewSelection, ListControl);
}

void BrowseClass::SetBusy(bool busy) {
  if (WindowEngine* engine = Engine()) engine->SetBusyCursor(busy);
}

}  // namespace mivo
