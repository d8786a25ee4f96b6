// The process class: sequential reading of a view for a batch job, with its progress.
#include "framework/report_process.h"

#include <algorithm>

#include "framework/browse_step.h"
#include "framework/error_manager.h"
#include "framework/file_manager.h"
#include "framework/query_by_example.h"
#include "runtime/core/runtime_errors.h"
#include "runtime/files/file_descriptor.h"
#include "runtime/files/statements.h"
#include "runtime/window/engine.h"

namespace mivo {

namespace {

constexpr const char* kModule = "abreport";

// A limit as the step class takes it: a text of at most kLimitWidth characters.
std::string Limit(std::string text) {
  // Only truncates to kLimitWidth; SetProgressLimits pads shorter texts.
  if (text.size() > ProcessClass::kLimitWidth) text.resize(ProcessClass::kLimitWidth);
  return text;
}

// The highest and the lowest value a field can hold, as text (used when there is no record).
std::string HighestValue(const FieldRef& field) {
  // Text fields: a run of 0xFF bytes as long as the field, capped at kLimitWidth. Other types: the
  // largest 32-bit value as decimal text. LowestValue gives empty text or the smallest 32-bit
  // value.
  if (IsTextType(field.type)) return std::string(std::min<size_t>(field.size, ProcessClass::kLimitWidth), '\xFF');
  return "2147483647";
}
std::string LowestValue(const FieldRef& field) {
  if (IsTextType(field.type)) return {};
  return "-2147483648";
}

}  // namespace

// Zeros the counters and the caller's percentile byte, then calls the base Init last. The fresh
// Children list drops any children added before, so call AddChild after Init.
void ProcessClass::Init(views::View& view, RelationManager& primary, int32_t pText,
                        uint8_t* percentile, StepClass* stepMgr, FieldRef valueField) {
  PText = pText;
  Percentile = percentile;
  if (Percentile != nullptr) *Percentile = 0;
  StepMgr = stepMgr;
  ValueField = valueField;
  BytesRead = 0;
  FileSize = 0;
  ChildRead = 0;
  RecordsProcessed = 0;
  RecordsToProcess = 0;
  Children = std::make_unique<std::vector<ViewManager*>>();
  ViewManager::Init(view, primary);
}

void ProcessClass::AddChild(ViewManager& child) {
  // Creates the list if it is absent, for example after Kill has reset it. Only a pointer is kept,
  // so the child must outlive its use here.
  if (!Children) Children = std::make_unique<std::vector<ViewManager*>>();
  Children->push_back(&child);
}

// With a step manager, the progress limits come from the view's first and last values. Otherwise
// the file's record count is used. The count is fetched only while RecordsToProcess is 0, and the
// byte size is taken only if the count is still 0.
void ProcessClass::Reset() {
  RecordsProcessed = 0;
  BytesRead = 0;
  if (StepMgr != nullptr) {
    SetProgressLimits();
  } else if (Primary != nullptr && Primary->Me != nullptr && Primary->Me->File != nullptr) {
    files::FileDescriptor& file = *Primary->Me->File;
    if (RecordsToProcess == 0) RecordsToProcess = files::Records(file);
    if (RecordsToProcess == 0) FileSize = files::Bytes(file);
  }
  ChildRead = 0;
  // SetProgressLimits leaves the view moved by its reads; this base Reset rewinds it before
  // processing starts.
  ViewManager::Reset();
}

void ProcessClass::SetProgressLimits(std::string_view low, std::string_view high) {
  MIVO_ASSERT(kModule, StepMgr != nullptr, "No step manager to set the progress limits of");
  std::string lowText = Limit(std::string(low)), highText = Limit(std::string(high));
  // The step class looks at the limits as texts of the limit width.
  lowText.resize(kLimitWidth, ' ');
  highText.resize(kLimitWidth, ' ');
  StepMgr->SetLimit(FieldRef{FieldType::String, lowText.data(), kLimitWidth},
                    FieldRef{FieldType::String, highText.data(), kLimitWidth});
}

void ProcessClass::SetProgressLimits() {
  MIVO_ASSERT(kModule, ValueField.address != nullptr, "No value field to measure progress by");
  ViewManager::Reset();
  // Reads the last record for the high value and the first for the low value, resetting before
  // each read. A read that is not LevelBenign, such as on an empty view, falls back to the type's
  // extreme.
  const std::string high =
      ViewManager::Previous() == LevelBenign ? FieldToText(ValueField) : HighestValue(ValueField);
  ViewManager::Reset();
  const std::string low =
      ViewManager::Next() == LevelBenign ? FieldToText(ValueField) : LowestValue(ValueField);
  SetProgressLimits(low, high);
}

uint8_t ProcessClass::ReadLevel() {
  // ChildRead 0 reads the primary view; ChildRead n reads child n - 1.
  if (ChildRead == 0) return ViewManager::Next();
  return (*Children)[ChildRead - 1]->Next();
}

uint8_t ProcessClass::Next(uint8_t processRecords) {
  const size_t children = Children ? Children->size() : 0;
  // After the first record, each call moves one child level deeper, applying the child's range and
  // resetting it. With two children: call 1 reads the primary, call 2 enters child 1, call 3
  // enters child 2, and later calls stay in child 2. When child 2 returns LevelNotify, the loop
  // below steps back up to child 1, and the next call re-enters child 2 afresh.
  if (RecordsProcessed > 0 && ChildRead < children) {
    ++ChildRead;
    ViewManager& child = *(*Children)[ChildRead - 1];
    child.ApplyRange();
    child.Reset();
  }
  uint8_t result = ReadLevel();
  while (result == LevelNotify && ChildRead > 0) {
    --ChildRead;
    result = ReadLevel();
  }
  if (result == LevelBenign && processRecords) {
    if (FileSize != 0 && Primary != nullptr && Primary->Me != nullptr && Primary->Me->File != nullptr) {
      BytesRead += static_cast<int32_t>(Primary->Me->File->recordSize);
    }
    ++RecordsProcessed;
    // Progress counts only at the primary level.
    if (Percentile != nullptr && ChildRead == 0) UpdatePercentile();
  }
  return result;
}

// Measures by the step manager first, then the byte fraction, then the record fraction: 30 of 120
// records gives 25. Next calls this only when Percentile is set.
void ProcessClass::UpdatePercentile() {
  int64_t value;
  if (StepMgr != nullptr && ValueField.address != nullptr) {
    value = StepMgr->GetPercentile(ValueField);
  } else if (FileSize != 0) {
    value = static_cast<int64_t>(BytesRead) * 100 / FileSize;
  } else if (RecordsToProcess != 0) {
    value = static_cast<int64_t>(RecordsProcessed) * 100 / RecordsToProcess;
  } else {
    return;  // nothing to measure by
  }
  value = std::clamp<int64_t>(value, 0, 100);
  // The display is redrawn only when the value changes.
  if (value == *Percentile) return;
  *Percentile = static_cast<uint8_t>(value);
  UpdateDisplay();
}

void ProcessClass::UpdateDisplay() {
  WindowEngine* engine = WindowEngine::Current();
  // Does nothing without an engine or an open top window. Otherwise it writes the percentage plus
  // kCompleteSuffix into the PText control.
  if (engine == nullptr || engine->TopWindow() == 0) return;
  if (PText != 0 && Percentile != nullptr) {
    engine->SetText(PText, std::to_string(*Percentile) + kCompleteSuffix);
  }
  engine->Display(0);
}

uint8_t ProcessClass::TakeAccepted() { return LevelBenign; }

void ProcessClass::TakeLocate() {
  // Without a query nothing changes; otherwise the query's filter replaces the view's filter and
  // is applied.
  if (Query == nullptr) return;
  SetFilter(Query->GetFilter());
  ApplyFilter();
}

uint8_t ProcessClass::TakeRecord() { return LevelBenign; }

void ProcessClass::Kill() {
  // Cleared first, so no later progress writes reach the caller's byte. Quick scan is switched off
  // only on an opened primary file, and the step manager is killed and forgotten before the base
  // Kill.
  Percentile = nullptr;
  if (Primary != nullptr && Primary->Me != nullptr && Primary->Me->File != nullptr && Opened) {
    Primary->SetQuickScan(0, 1);
  }
  Children.reset();
  Close();
  if (StepMgr != nullptr) {
    StepMgr->Kill();
    StepMgr = nullptr;
  }
  ViewManager::Kill();
}

}  // namespace mivo
