// The view manager: drives one view over a primary file (and its joined files) for
// sequential processing, with sort orders, range limits on a key's leading components and
// named filters, from which it builds the order and filter texts it hands to the view.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/relation_manager.h"
#include "framework/field_pairs.h"
#include "runtime/views/view.h"

namespace mivo {

// Range kinds of a sort order (LimitType).
namespace range_limit {
constexpr uint8_t None = 0;
constexpr uint8_t Fixed = 1;    // each row fixes its component; never refreshed
constexpr uint8_t Current = 2;  // as Fixed; the last row is refreshed from its live value
constexpr uint8_t Pair = 3;     // the last two rows are lower and upper bound of one component
constexpr uint8_t File = 4;     // values from another file's fields, refreshed when they change
}  // namespace range_limit

// One named filter, kept in descending order of Id.
struct NamedFilter {
  std::string Id;  // up to 30 characters
  std::unique_ptr<std::string> Filter;
};

// One sort order.
struct SortOrder {
  std::unique_ptr<std::vector<NamedFilter>> Filter;
  int FreeElement = 0;  // number of the first key component the range leaves free
  uint8_t LimitType = range_limit::None;
  files::KeyDescriptor* MainKey = nullptr;
  std::unique_ptr<std::string> Order;
  std::unique_ptr<BufferedPairsClass> RangeList;  // Left: live value, Right: filter value
};

using SortOrderQueue = std::vector<SortOrder>;

class ViewManager {
 public:
  static constexpr size_t kFilterWidth = 5000;
  static constexpr size_t kFilterIdWidth = 30;
  static constexpr int32_t kOpenMode = 0x22;  // read/write, deny write

  ViewManager() = default;
  ViewManager(const ViewManager&) = delete;
  ViewManager& operator=(const ViewManager&) = delete;

  void Init(views::View& view, RelationManager& primary, SortOrderQueue* sortOrders = nullptr);
  uint8_t AddSortOrder(files::KeyDescriptor* key = nullptr);
  uint8_t UseView();
  // Range rows of the current sort order, in key-component order: `live` is the value the
  // row is refreshed from, `value` the value the filter uses.
  void AddRange(const FieldRef& live, const FieldRef& value);
  void SetRangeType(uint8_t limitType);

  // --- Virtual operations, in slot order ---------------------------------------------------
  virtual void ApplyFilter();
  virtual void ApplyOrder();
  virtual uint8_t ApplyRange();
  virtual void Close();
  virtual std::string GetFreeElementName();
  virtual uint8_t GetFreeElementPosition();
  virtual void Kill();
  virtual uint8_t Next();
  virtual void Open();
  virtual uint8_t Previous();
  virtual uint8_t PrimeRecord(uint8_t suppressClear = 0);
  virtual void Reset(uint8_t locate);
  virtual void Reset();
  virtual void SetFilter(std::string_view filter);
  virtual void SetFilter(std::string_view filter, std::string_view id);
  virtual void SetOrder(std::string_view order);
  virtual uint8_t SetSort(uint8_t order);
  virtual uint8_t ValidateRecord();
  virtual ~ViewManager();

  // The literal for a value in a filter: a quoted text (quotes doubled; in UPPER(...) when
  // `name` is a case-blind key component) or the value's number.
  static std::string CasedValue(std::string_view name, const FieldRef& value);
  // The filter text ApplyFilter hands to the view.
  std::string BuildFilter();
  SortOrder& CurrentOrder();

  // Fields, in declaration order.
  uint8_t DisposeOrder = 0;
  uint8_t Opened = 0;
  SortOrderQueue* Order = nullptr;
  uint16_t PagesAhead = 0;
  uint16_t PagesBehind = 2;
  uint16_t PageSize = 20;
  RelationManager* Primary = nullptr;
  uint16_t TimeOut = 60;
  views::View* View = nullptr;

 private:
  uint8_t Read(bool backwards);

  size_t current_ = 0;  // 0-based row of Order
  std::unique_ptr<SortOrderQueue> ownOrders_;
};

}  // namespace mivo
