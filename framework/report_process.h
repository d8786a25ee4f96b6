// The process class: reads the records of a view one by one for a batch job (a report) and
// keeps a completion percentage up to date, measured by a step class over a key value, by the
// bytes read against the file's size, or by the records read against their number.
//
// Child views (a view per related file, read below each record of the main view) are read
// depth first: after a record of one level, the next level down is reset to its range and
// read until it runs out, then reading goes back up.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/view_manager.h"
#include "runtime/values/field.h"

namespace mivo {

class QueryClass;
class StepClass;

class ProcessClass : public ViewManager {
 public:
  static constexpr size_t kLimitWidth = 64;  // characters of a progress limit
  static constexpr char kCompleteSuffix[] = "% Complete";

  // The view, its primary file, the control that shows the percentage text (0 = none), the
  // byte that receives the percentage (optional), the step class that measures it from the
  // value of `valueField` (optional).
  void Init(views::View& view, RelationManager& primary, int32_t pText = 0,
            uint8_t* percentile = nullptr, StepClass* stepMgr = nullptr,
            FieldRef valueField = {});
  // A child view, read below each record of the level above it.
  void AddChild(ViewManager& child);

  using ViewManager::Next;
  using ViewManager::Reset;
  void Reset() override;
  void Kill() override;

  // Passes the limits to the step class (an assertion when there is none).
  void SetProgressLimits(std::string_view low, std::string_view high);
  // The limits from the first and the last record's ValueField (an assertion without one).
  void SetProgressLimits();
  // The percentage and "% Complete" in control PText; the window redisplayed.
  void UpdateDisplay();

  // --- Virtual operations added, in slot order ----------------------------------------------
  // Reads the next record: 0, 5 at the end, 3 on an error. With `processRecords` the record
  // counts as processed and the percentage follows.
  virtual uint8_t Next(uint8_t processRecords);
  virtual uint8_t TakeAccepted();
  // With a query, its filter becomes the view's standard filter.
  virtual void TakeLocate();
  // One record to process: 0 here; a procedure overrides it (3 stops, 5 ends the run).
  virtual uint8_t TakeRecord();

  // Fields, in declaration order.
  int32_t BytesRead = 0;
  int32_t FileSize = 0;
  uint8_t ChildRead = 0;
  std::unique_ptr<std::vector<ViewManager*>> Children;
  uint8_t* Percentile = nullptr;
  int32_t PText = 0;
  QueryClass* Query = nullptr;
  int32_t RecordsProcessed = 0;
  int32_t RecordsToProcess = 0;
  StepClass* StepMgr = nullptr;
  FieldRef ValueField;

 private:
  void UpdatePercentile();
  uint8_t ReadLevel();
};

}  // namespace mivo
