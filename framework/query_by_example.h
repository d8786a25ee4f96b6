// Query by example: values a user typed for some fields turned into a filter expression for
// a view, and named queries kept in the INI file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mivo {

class ErrorClass;
class INIClass;
class PopupClass;
class SectorQueue;

// One field that can be queried.
struct QueryField {
  std::string Name;     // expression name; wrapped in UPPER(...) once a case-blind value was used
  std::string Title;
  std::string Picture;  // display picture, empty for none; "S..." is a string picture
  std::string Low;
  std::string Middle;
  std::string High;
  uint8_t ForceEditPicture = 0;
};

// One limit of a field, as GetLimit yields it.
struct QueryLimit {
  enum class Kind : uint8_t { Compare, Contains, BeginsWith };
  Kind kind = Kind::Compare;
  std::string value;
  std::string op;         // canonical operator
  bool caseless = false;
};

class QueryClass {
 public:
  static constexpr size_t kFilterWidth = 5000;
  static constexpr uint16_t kValueNotNumber = 42;  // this module's own message
  // The query taken last from the popup is kept under this name.
  static constexpr const char* kMostRecent = "tsMRU";
  // Names of the popup's query entries: the "View" submenu, each saved query (the prefix and
  // the query's name), "Empty" and "C&lear".
  static constexpr const char* kViewEntry = "tsQBEView";
  static constexpr const char* kSavedEntry = "tsQBEQuery:";
  static constexpr const char* kEmptyEntry = "tsQBEEmpty";
  static constexpr const char* kClearEntry = "tsQBEClear";

  QueryClass() = default;
  virtual ~QueryClass() = default;
  QueryClass(const QueryClass&) = delete;
  QueryClass& operator=(const QueryClass&) = delete;

  void Init(INIClass* ini, std::string_view family, ErrorClass* errors);
  void Kill();
  // Registers a query field (the query window fills Low, Middle and High).
  void AddItem(std::string_view name, std::string_view title, std::string_view picture = {},
               uint8_t forceEditPicture = 0);
  QueryField* Field(std::string_view name);

  // The filter for every field with a value. A value that would go into the filter unquoted
  // (a non-string picture) must be a number; a term whose value is none is left out and named
  // in a message, so typed text never changes the structure of the filter.
  std::string GetFilter();
  // The limits of one field: `Low` and `High` as bounds, else `Middle`.
  std::vector<QueryLimit> GetLimits(const QueryField& field) const;
  static std::string Quote(std::string_view value);
  // A filter true for the records in which any of the fields `names` contains `text`,
  // ignoring case (the text upper-cased and quoted: whatever it holds is only searched for).
  // Blank for a blank text.
  static std::string AnyFieldContains(std::string_view text, const std::vector<std::string>& names);
  // The canonical form of an operator: "<", ">", "~" in order of appearance, then "=" when
  // present unless both "<" and ">" are.
  static std::string CanonicalOperator(std::string_view symbols);
  void ClearQuery();
  void Save(std::string_view name);
  void Restore(std::string_view name);
  void GetQueries(SectorQueue& queries);
  // The saved queries' names, sorted, without "tsMRU".
  std::vector<std::string> QueryNames();

  // Lets the user give the values; true when the query is to be applied. Without a window
  // (this class) the values the program set are applied as they are.
  virtual bool Ask();

  // Puts the "View" submenu on the popup (in place of the one put there before): one entry
  // per saved query, a separator, "Empty" and "C&lear". Each entry posts NewSelection to
  // `queryControl`. A missing popup is an assertion.
  void SetQuickPopup(PopupClass* popup, int32_t queryControl);
  // After a popup choice: with quick support on (QuickPopup), restores the chosen saved
  // query or clears the query for any other choice, keeps it as "tsMRU" and returns 1;
  // otherwise 0. A missing popup is an assertion.
  uint8_t Take(PopupClass* popup);

  std::vector<QueryField> Fields;
  std::string Family;
  INIClass* INIMgr = nullptr;
  ErrorClass* Errors = nullptr;
  uint8_t QuickPopup = 0;
  // Terms left out by the last GetFilter: the fields whose values were no numbers.
  std::vector<std::string> Refused;
};

}  // namespace mivo
