// The browse manager: a list over a view that holds only one page of rows.
//
// BrowseClass shows a file through a view in a list box without loading the file: its data
// queue holds one row per visible line (a copy of each displayed field and, last, the row's
// view position), and it fetches more rows from the view as the person scrolls, pages, jumps
// to an end, drags the thumb or types into a locator. Each fill starts from the stored
// position of the boundary row, so every move costs the rows it brings in, whatever the
// size of the file. It also runs the buttons around the list (Insert, Change, Delete,
// Select, Print, Query, Toolbox) and the popup menu that mirrors them, calls the update
// form (or edits in place) for the highlighted row, and afterwards rebuilds the page so
// that the edited or new record is highlighted.
//
// How a browse procedure uses it (the order of calls matters):
//
//   BRW1.Init(listControl, positionField, view, listQueue, relateData, thisWindow);
//   BRW1.AddSortOrder(&thumb1, &DATA.Key(1));       // one per sort order; returns its number
//   BRW1.AddLocator(&locator1);                     // the order added last gets it
//   locator1.Init(0, freeElementField, 1, BRW1);
//   thumb1.Init(step_control::Alpha, step_lookup::Runtime);
//   BRW1.AddField(recordField, queueField);         // one per column, in column order
//   BRW1.InsertControl = ...; ChangeControl ...; DeleteControl ...; AskProcedure = 1;
//   BRW1.AddToolbarTarget(toolbar);
//   ... the window opens; WindowManager::Reset calls ResetSort, which the procedure
//   overrides to pick the sort order and call SetSort(order, force).
//
// The queue's layout must hold the queue fields given to AddField and the position field
// (at least FileManager::kPositionWidth characters). The browse never keeps more than
// LastItems rows (the rows the list shows).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/browse_locator.h"
#include "framework/browse_step.h"
#include "framework/view_manager.h"
#include "framework/field_pairs.h"
#include "framework/window_browse.h"
#include "runtime/queue/queue.h"

namespace mivo {

class BrowseEIPManager;
class EditClass;
class INIClass;
class PopupClass;
class QueryClass;
class ToolbarClass;
class ToolbarListBoxClass;
class WindowManager;

// Fill directions of Fetch.
namespace fill {
constexpr uint8_t Backward = 1;  // rows go in at the top
constexpr uint8_t Forward = 2;   // rows go in at the bottom
}  // namespace fill

// Modes of ResetQueue.
namespace reset_mode {
constexpr uint8_t AroundHighlight = 1;  // rebuild around the highlighted row of the page
constexpr uint8_t FromView = 2;         // rebuild from where the view is positioned
}  // namespace reset_mode

// Requests of the toolbar's navigation buttons, kept in the window's VCRRequest.
namespace vcr {
constexpr int32_t Insert = 2000;
constexpr int32_t Last = 2004;
constexpr int32_t First = 2005;
constexpr int32_t PageDown = 2006;
constexpr int32_t PageUp = 2007;
constexpr int32_t Next = 2008;
constexpr int32_t Previous = 2009;
}  // namespace vcr

// The request the Print button passes to the window's Run.
constexpr uint8_t kPrintRequest = 5;
// Alert slots the browse gives its keys on the list.
namespace browse_alert {
constexpr int RightButtonUp = 249;
constexpr int DoubleClick = 252;
constexpr int ChangeKey = 253;
constexpr int DeleteKey = 254;
constexpr int InsertKey = 255;
constexpr int FirstLocatorKey = 1;  // slots 1.. carry the keys a locator takes
}  // namespace browse_alert

// One column's edit-in-place control.
struct EditListEntry {
  int32_t Field = 0;        // the column
  uint8_t FreeUp = 0;       // created by the edit-in-place manager, freed with the browse
  EditClass* Control = nullptr;
};

// What the browse adds to each sort order (kept beside the view manager's order rows).
struct BrowseSortOrder {
  LocatorClass* Locator = nullptr;
  std::unique_ptr<BufferedPairsClass> Resets;  // fields whose change forces a reload
  StepClass* Thumb = nullptr;
};

class BrowseClass : public ViewManager {
 public:
  static constexpr size_t kHighlightWidth = 512;
  static constexpr size_t kQueryTextWidth = 100;

  BrowseClass();
  ~BrowseClass() override;

  // --- Set-up (non-virtual) -----------------------------------------------------------------------
  // `viewPosition` is the queue's position field; `window` may be null for a browse that
  // runs without a window manager (a list driven by its own loop).
  void Init(int32_t listControl, const FieldRef& viewPosition, views::View& view, Queue& listQueue,
            RelationManager& primary, WindowManager* window);
  uint8_t AddSortOrder(StepClass* thumb = nullptr, files::KeyDescriptor* key = nullptr);
  void AddLocator(LocatorClass* locator);
  void AddField(const FieldRef& recordField, const FieldRef& queueField);
  // A field of the current sort order whose change (seen by ApplyRange) reloads the list.
  void AddResetField(const FieldRef& field);
  void AddToolbarTarget(ToolbarClass& toolbar);
  // Rows in the page; enables the locator when there are any, CurrentChoice 0 when none.
  int32_t Records();
  void PostNewSelection();
  void ResetThumbLimits();
  void ResetResets();
  void UpdateResets();
  void UpdateThumb();
  void UpdateThumbFixed();
  void UpdateToolbarButtons();
  void TakeChoiceChanged();
  void TakeAcceptedLocator();
  void CheckEIP();
  // Applies the query's filter to the list (to every sort order when QueryShared) and
  // shows it in the query-result control.
  void ApplyQuery();
  // Sets the named filter `id` of every sort order (a blank filter removes it); the current
  // order stays current. The list is read again by the next ResetSort.
  void SetFilterForAllOrders(std::string_view filter, std::string_view id);

  // --- ViewManager's slots replaced ----------------------------------------------------------------
  uint8_t ApplyRange() override;
  void Kill() override;
  uint8_t Next() override;
  uint8_t Previous() override;
  uint8_t ValidateRecord() override;

  // --- Virtual methods added, in slot order -------------------------------------------------------
  virtual uint8_t Ask(uint8_t request);
  virtual uint8_t AskRecord(uint8_t request);
  virtual void Fetch(uint8_t direction);
  virtual void ResetFromAsk(uint8_t& request, uint8_t& response);
  virtual void ResetFromBuffer();
  virtual void ResetFromFile();
  virtual void ResetFromView();
  virtual void ResetQueue(uint8_t mode);
  // A browse procedure overrides it to choose the sort order from the window and call SetSort.
  virtual uint8_t ResetSort(uint8_t force);
  virtual void ScrollEnd(int event);
  virtual void ScrollOne(int event);
  virtual void ScrollPage(int event);
  virtual void SetAlerts();
  virtual void SetQueueRecord();
  using ViewManager::SetSort;
  virtual uint8_t SetSort(uint8_t newOrder, uint8_t force);
  virtual uint8_t TakeEvent();
  virtual uint8_t TakeKey();
  virtual void TakeLocate();
  virtual void TakeNewSelection();
  virtual void TakeScroll(int event = 0);
  virtual void TakeVCRScroll(int32_t request);
  virtual void UpdateBuffer();
  virtual void UpdateViewRecord();
  virtual void UpdateWindow();

  // --- Helpers for procedures, tests and the edit-in-place manager ---------------------------------
  // The current sort order's browse part.
  BrowseSortOrder& CurrentSort();
  // The number of the current sort order (1-based).
  uint8_t CurrentSortNumber();
  // The free element of the current sort order as a field of the record (none when the
  // order has no key or the range fixes every component).
  FieldRef FreeElementField();
  // The list's rows now (each row's displayed fields, tab-separated), as the list shows them.
  std::vector<std::string> RowTexts();
  // The visible rows of the list (its page size).
  int32_t VisibleRows();
  // Reads row `row` of the page into the queue buffer; false when there is no such row.
  bool GetRow(int32_t row);
  // The position stored in the queue buffer.
  std::string RowPosition() const;
  // The list's column widths kept in the program's INI file beside the window's placement:
  // entry "ColumnWidths" plus the list's number in the procedure's sector ("61,42,48", in
  // dialog units). A procedure restores them after its window opens and saves them when it
  // saves the placement; no entry keeps the designed widths.
  void RestoreColumnWidths(INIClass& ini, std::string_view sector);
  void SaveColumnWidths(INIClass& ini, std::string_view sector);

  // --- Fields, in declaration order ---------------------------------------------------------------
  uint8_t ActiveInvisible = 0;
  uint8_t AllowUnfilled = 0;
  uint8_t ArrowAction = 0;
  uint16_t AskProcedure = 0;
  uint16_t Buffer = 0;
  int32_t ChangeControl = 0;
  int32_t CurrentChoice = 0;
  int32_t CurrentEvent = 0;
  int32_t DeleteControl = 0;
  std::unique_ptr<std::vector<EditListEntry>> EditList;
  BrowseEIPManager* EIP = nullptr;
  uint8_t EnterAction = 0;
  std::unique_ptr<FieldPairsClass> Fields;  // Left: record field, Right: queue field
  uint8_t FileLoaded = 0;
  uint8_t FocusLossAction = 0;
  uint8_t FreeEIP = 0;
  uint8_t HasThumb = 0;
  uint8_t HideSelect = 0;
  int32_t InsertControl = 0;
  int32_t ItemsToFill = 0;
  int32_t LastChoice = 0;
  int32_t LastItems = 0;
  int32_t ListControl = 0;
  Queue* ListQueue = nullptr;
  uint8_t Loaded = 0;
  uint8_t LoadPending = 0;
  uint8_t RetainRow = 0;
  int32_t PrintControl = 0;
  uint16_t PrintProcedure = 0;
  std::unique_ptr<PopupClass> Popup;
  QueryClass* Query = nullptr;
  int32_t QueryControl = 0;
  int32_t QueryResult = 0;
  uint8_t QueryShared = 0;
  uint8_t QuickScan = 0;
  uint8_t RecordStatus = 0;
  int32_t SelectControl = 0;
  uint8_t Selecting = 0;
  uint8_t SelectWholeRecord = 0;
  std::vector<BrowseSortOrder>* Sort = nullptr;
  uint8_t StartAtCurrent = 0;
  uint8_t TabAction = 0;
  ToolbarClass* Toolbar = nullptr;
  int32_t ToolControl = 0;
  std::unique_ptr<ToolbarListBoxClass> ToolbarItem;
  FieldRef ViewPosition;
  WindowManager* Window = nullptr;

 private:
  class WindowLink;
  friend class WindowLink;

  // Positions the view at the start of the sort order for reading forward (or at its end
  // for reading backward): Reset(), or the limit of a locator that filters the list.
  void ResetToEnd(bool forward);
  // Reads the row of the page whose position is `highlight` and makes it CurrentChoice.
  void LocateHighlight(const std::string& highlight, bool retainRow, int32_t saved, int32_t* offset);
  // Deletes row `row` of the page.
  void DeleteRow(int32_t row);
  bool ListVisible();
  // The window's Reset(0), Update(), Run(number, request) when there is a window.
  void WindowReset();
  void WindowUpdate();
  uint8_t WindowRun(uint16_t number, uint8_t request);
  uint8_t WindowRequest() const;
  int32_t* VCRRequest() const;
  void PostToList(int event);
  void PostAccepted(int32_t control);
  void AddPopupEntries();
  void AskPopup();
  void SetBusy(bool busy);
  int32_t RowUnderMouse();

  std::vector<BrowseSortOrder> sortOrders_;
  SortOrderQueue viewOrders_;
  std::unique_ptr<WindowLink> link_;
  std::unique_ptr<BrowseEIPManager> ownEip_;
  bool shortFill_ = false;  // the last fill came up short (for the fixed thumb)
  int32_t fixedThumb_ = 50;
};

}  // namespace mivo
