// The view manager: sort orders, ranges and named filters turned into the view's order and
// filter texts; opening, positioning and reading the view with ValidateRecord.
#include "framework/view_manager.h"

#include <algorithm>

#include "framework/error_manager.h"
#include "runtime/core/error_state.h"
#include "runtime/core/runtime_errors.h"
#include "runtime/files/statements.h"

namespace mivo {
namespace {

constexpr const char* kModule = "abfile";

// Only trailing blanks are removed; leading spaces stay.
std::string Clipped(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Embedded quotes are doubled, so O'Neil becomes 'O''Neil'.
std::string Quoted(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    quoted += c;
    if (c == '\'') quoted += '\'';
  }
  return quoted + "'";
}

}  // namespace

// A caller's SortOrderQueue is used as given and Kill does not free it (DisposeOrder 0); otherwise
// one is created and owned (DisposeOrder 1).
void ViewManager::Init(views::View& view, RelationManager& primary, SortOrderQueue* sortOrders) {
  View = &view;
  Primary = &primary;
  if (sortOrders != nullptr) {
    Order = sortOrders;
    DisposeOrder = 0;
  } else {
    ownOrders_ = std::make_unique<SortOrderQueue>();
    Order = ownOrders_.get();
    DisposeOrder = 1;
  }
  // current_ is 0-based, so it names the first order once one is added.
  current_ = 0;
  Opened = 0;
  PageSize = 20;
  PagesBehind = 2;
  PagesAhead = 0;
  TimeOut = 60;
  UseView();
}

uint8_t ViewManager::UseView() {
  MIVO_ASSERT(kModule, View != nullptr, "View manager has not been assigned a view");
  // Each file of the view is used through its FileManager; the first result other than LevelBenign
  // stops the loop and is returned.
  for (files::FileDescriptor* file : View->Declaration().Files()) {
    FileManager* manager = GlobalFilesManager().GetFileMapping(file);
    MIVO_ASSERT(kModule, file != nullptr && manager != nullptr,
                "View driver failed to return consituent file.");
    if (const uint8_t result = manager->UseFile(2); result != LevelBenign) return result;
  }
  return LevelBenign;
}

uint8_t ViewManager::AddSortOrder(files::KeyDescriptor* key) {
  MIVO_ASSERT(kModule, Order != nullptr, "Unable to add new sort order.");
  SortOrder order;
  order.MainKey = key;
  order.RangeList = std::make_unique<BufferedPairsClass>();
  order.RangeList->Init();
  order.FreeElement = 1;
  order.Order = std::make_unique<std::string>();
  Order->push_back(std::move(order));
  // The new order becomes current before its order text is set from the key.
  current_ = Order->size() - 1;
  SetOrder(Primary->Me->KeyToOrder(key, 1));
  // Returns the 1-based number of the new order.
  return static_cast<uint8_t>(Order->size());
}

SortOrder& ViewManager::CurrentOrder() {
  MIVO_ASSERT(kModule, Order != nullptr && !Order->empty(), "At least 1 view order must be specified");
  return (*Order)[current_];
}

uint8_t ViewManager::SetSort(uint8_t order) {
  // Order numbers are 1-based and 0 means the first. Returns 1 only when the current order
  // changed: SetSort(0) while order 1 is current returns 0.
  const size_t wanted = order == 0 ? 1 : order;
  if (Order == nullptr || wanted > Order->size()) {
    AssertionFailed(kModule, __LINE__, "Sort order does not exist:" + std::to_string(order));
  }
  if (wanted - 1 == current_) return 0;
  current_ = wanted - 1;
  return 1;
}

void ViewManager::SetOrder(std::string_view order) {
  SortOrder& current = CurrentOrder();
  // An empty or all-blank order text is stored as empty.
  const bool blank = order.find_first_not_of(' ') == std::string_view::npos;
  *current.Order = blank ? std::string() : std::string(order);
}

void ViewManager::SetFilter(std::string_view filter) { SetFilter(filter, "5 Standard"); }

void ViewManager::SetFilter(std::string_view filter, std::string_view id) {
  SortOrder& current = CurrentOrder();
  if (!current.Filter) current.Filter = std::make_unique<std::vector<NamedFilter>>();
  std::vector<NamedFilter>& filters = *current.Filter;
  // Ids are cut to kFilterIdWidth characters before matching, so ids that differ only beyond that
  // width name the same filter.
  const std::string name(id.substr(0, std::min(id.size(), kFilterIdWidth)));
  auto at = std::find_if(filters.begin(), filters.end(),
                         [&](const NamedFilter& f) { return f.Id == name; });
  // A blank filter removes the named filter; a nonblank one replaces its text or adds it.
  const bool blank = filter.find_first_not_of(' ') == std::string_view::npos;
  if (blank) {
    if (at != filters.end()) filters.erase(at);
    return;
  }
  if (at != filters.end()) {
    *at->Filter = std::string(filter);
    return;
  }
  // Descending order of Id.
  auto place = std::find_if(filters.begin(), filters.end(),
                            [&](const NamedFilter& f) { return f.Id < name; });
  // Example: with ids "9 X" and "1 Y", "5 Standard" is inserted between them, so BuildFilter adds
  // it after "9 X".
  filters.insert(place, {name, std::make_unique<std::string>(filter)});
}

void ViewManager::AddRange(const FieldRef& live, const FieldRef& value) {
  SortOrder& current = CurrentOrder();
  // Each pair is a live field and the value stored for it; every pair moves the free element one
  // component further.
  current.RangeList->AddPair(live, value);
  current.FreeElement = GetFreeElementPosition();
}

void ViewManager::SetRangeType(uint8_t limitType) {
  SortOrder& current = CurrentOrder();
  current.LimitType = limitType;
  // Changing the limit type can move the free element, because Pair spends two pairs on one
  // component.
  current.FreeElement = GetFreeElementPosition();
}

std::string ViewManager::CasedValue(std::string_view name, const FieldRef& value) {
  // Text values are clipped and quoted, and wrapped in UPPER( ) when the field name uses UPPER(;
  // other types give their clipped text unquoted.
  if (IsTextType(value.type)) {
    std::string literal = Quoted(Clipped(FieldToText(value)));
    if (name.find("UPPER(") != std::string_view::npos) literal = "UPPER(" + literal + ")";
    return literal;
  }
  return Clipped(FieldToText(value));
}

std::string ViewManager::BuildFilter() {
  SortOrder& current = CurrentOrder();
  std::string text;
  const FieldPairQueue& rows = *current.RangeList->List;
  const size_t n = rows.size();
  auto nameOf = [&](size_t component) {
    return Primary->Me->GetFieldName(*current.MainKey, static_cast<int32_t>(component));
  };
  const uint8_t type = current.LimitType;
  // Without a key or without pairs only the named filters make up the text.
  if (current.MainKey != nullptr && n > 0) {
    // One equality per pair on key components 1 to n: pairs with values 'N' and 7 on components A
    // and B give A = 'N' AND B = 7.
    if (type == range_limit::Fixed || type == range_limit::Current || type == range_limit::File) {
      for (size_t i = 1; i <= n; ++i) {
        if (!text.empty()) text += " AND ";
        text += nameOf(i) + " = " + CasedValue(nameOf(i), rows[i - 1].Right);
      }
    } else if (type == range_limit::Pair && n >= 2) {
      for (size_t i = 1; i + 2 <= n; ++i) {
        if (!text.empty()) text += " AND ";
        text += nameOf(i) + " = " + CasedValue(nameOf(i), rows[i - 1].Right);
      }
      const std::string name = nameOf(n - 1);
      if (!text.empty()) text += " AND ";
      text += name + " >= " + CasedValue(name, rows[n - 2].Right);
      text += " AND " + name + " <= " + CasedValue(name, rows[n - 1].Right);
    }
  }
  if (current.Filter) {
    for (const NamedFilter& filter : *current.Filter) {
      // Each named filter is bracketed and joined with AND in list order, that is, descending id.
      text += text.empty() ? "(" : " AND (";
      text += *filter.Filter + ")";
    }
  }
  // The combined text is cut to kFilterWidth characters.
  if (text.size() > kFilterWidth) text.resize(kFilterWidth);
  return text;
}

void ViewManager::ApplyFilter() {
  files::SetProperty(*View, views::kViewFilterProperty, BuildFilter());
  // A failure to set the property is thrown through the primary file as ViewOpenFailed.
  if (ERRORCODE() != 0) Primary->Me->Throw(msg::ViewOpenFailed);
}

void ViewManager::ApplyOrder() {
  files::SetProperty(*View, views::kViewOrderProperty, *CurrentOrder().Order);
  if (ERRORCODE() != 0) Primary->Me->Throw(msg::ViewOpenFailed);
}

// Compares live fields with their stored values; on a change the stored values are refreshed, the
// filter rebuilt and 1 returned. 0 leaves the filter as it was.
uint8_t ViewManager::ApplyRange() {
  SortOrder& current = CurrentOrder();
  BufferedPairsClass& range = *current.RangeList;
  FieldPairQueue& rows = *range.List;
  const size_t n = rows.size();
  auto refresh = [&](size_t row) {
    if (CompareFields(rows[row - 1].Left, rows[row - 1].Right) == 0) return false;
    AssignField(rows[row - 1].Right, rows[row - 1].Left);
    return true;
  };
  switch (current.LimitType) {
    case range_limit::Pair:
      // Pair: when the low-bound pair changed both bound pairs are refreshed; otherwise only the
      // high-bound pair is checked, as for Current. Equality pairs are not checked.
      if (n >= 2 && CompareFields(rows[n - 2].Left, rows[n - 2].Right) != 0) {
        refresh(n - 1);
        refresh(n);
        ApplyFilter();
        return 1;
      }
      [[fallthrough]];
    case range_limit::Current:
      if (n >= 1 && refresh(n)) {
        ApplyFilter();
        return 1;
      }
      return 0;
    case range_limit::File:
      // File compares all right-hand values with a buffered copy and rebuffers them when they
      // differ.
      if (!range.EqualRightBuffer()) {
        range.AssignRightToBuffer();
        ApplyFilter();
        return 1;
      }
      return 0;
    // Fixed and any other type never refresh the range here.
    default:
      return 0;
  }
}

uint8_t ViewManager::GetFreeElementPosition() {
  SortOrder& current = CurrentOrder();
  const size_t rows = current.RangeList->List->size();
  // The free element is the first key component the range leaves open: n+1 after n pairs, but n
  // for Pair. Two pairs on a three-component key give 3, or 2 for Pair; past the key's end it is
  // 0.
  const size_t position = rows + (current.LimitType == range_limit::Pair ? 0 : 1);
  if (current.MainKey == nullptr || current.MainKey->ComponentCount() < position) return 0;
  return static_cast<uint8_t>(position);
}

std::string ViewManager::GetFreeElementName() {
  const uint8_t position = GetFreeElementPosition();
  // Empty when the range leaves no component open.
  if (position == 0) return {};
  return Primary->Me->GetFieldName(*CurrentOrder().MainKey, position);
}

void ViewManager::Open() {
  // A second call does nothing; the order and filter are applied only on the opening call, after
  // buffering is set.
  if (Opened) return;
  MIVO_ASSERT(kModule, Order != nullptr && !Order->empty(), "At least 1 view order must be specified");
  files::Open(*View, kOpenMode);
  if (ERRORCODE() != 0) Primary->Me->Throw(msg::ViewOpenFailed);
  files::Buffer(*View, PageSize, PagesBehind, PagesAhead, TimeOut);
  Opened = 1;
  ApplyOrder();
  ApplyFilter();
}

void ViewManager::Close() {
  if (Opened) files::Close(*View);
  Opened = 0;
}

void ViewManager::Reset() { Reset(0); }

// Opens the view if needed, then positions it with locate.
void ViewManager::Reset(uint8_t locate) {
  Open();
  views::SetView(*View, locate);
  if (ERRORCODE() != 0) Primary->Me->Throw(msg::ViewOpenFailed);
}

uint8_t ViewManager::Next() { return Read(false); }
uint8_t ViewManager::Previous() { return Read(true); }

// RecordNotAvailable ends reading as LevelNotify; other errors throw RetrieveRecord and return
// LevelFatal. ValidateRecord 0 accepts the record, 1 ends as LevelNotify, any other value reads
// on.
uint8_t ViewManager::Read(bool backwards) {
  for (;;) {
    if (backwards) {
      files::Previous(*View);
    } else {
      files::Next(*View);
    }
    const int code = ERRORCODE();
    if (code == errors::RecordNotAvailable) return LevelNotify;
    if (code != 0) {
      Primary->Me->Throw(msg::RetrieveRecord);
      return LevelFatal;
    }
    switch (ValidateRecord()) {
      case 0: return LevelBenign;
      case 1: return LevelNotify;
      default: break;  // filtered: read on
    }
  }
}

// The base accepts every record.
uint8_t ViewManager::ValidateRecord() { return 0; }

uint8_t ViewManager::PrimeRecord(uint8_t suppressClear) {
  // Each file's record is cleared unless suppressClear is set.
  if (!suppressClear) {
    for (files::FileDescriptor* file : View->Declaration().Files()) file->Current().ClearRecord();
  }
  SortOrder& current = CurrentOrder();
  const FieldPairQueue& rows = *current.RangeList->List;
  if (current.MainKey != nullptr && current.LimitType >= range_limit::Fixed &&
      current.LimitType <= range_limit::File) {
    // Range values are copied into the key fields so that a primed record falls inside the range:
    // every pair for the equality types, all but the two bounds for Pair.
    size_t fixed = rows.size();
    if (current.LimitType == range_limit::Pair) fixed = fixed >= 2 ? fixed - 2 : 0;
    for (size_t i = 1; i <= fixed; ++i) {
      AssignField(Primary->Me->GetField(*current.MainKey, static_cast<int32_t>(i)),
                  rows[i - 1].Right);
    }
  }
  return Primary->Me->PrimeRecord(1);
}

void ViewManager::Kill() {
  // Kill before Init, or a second Kill, does nothing.
  if (Order == nullptr) return;
  for (SortOrder& order : *Order) {
    if (order.RangeList) {
      order.RangeList->Kill();
      order.RangeList.reset();
    }
    order.Filter.reset();
    order.Order.reset();
    order.FreeElement = 0;
  }
  // A caller's queue keeps its entries, emptied of lists and texts, and is not freed.
  if (DisposeOrder) ownOrders_.reset();
  Order = nullptr;
}

ViewManager::~ViewManager() = default;

}  // namespace mivo
