// The query form: the window in which a person gives the values of a query by example.
//
// One row per query field: its title and the value (the usual case) and, behind "More",
// a lower and an upper bound. A line under the rows explains the value syntax. Saved
// queries of the family are listed beside the rows: a name and Save keep the values typed,
// Use (or a double click) brings one back. Clear empties every value. OK takes the values;
// a value that cannot be used is refused with its message (42) and the person is put back
// in its entry. Cancel leaves the query as it was.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/query_by_example.h"

namespace mivo {

class QueryFormClass : public QueryClass {
 public:
  // Texts the form shows.
  static constexpr const char* kCaption = "Query";
  static constexpr const char* kSyntaxHelp =
      "Values: acme = exactly; acme* begins with; *acme contains; ^ before them ignores case; "
      "<, >, <> and ~ compare.";

  // Runs the form on the calling thread; true when the person pressed OK with values that
  // can all be used (they are then in the field rows).
  bool Ask() override;

  // A name under which a query may be saved: not blank, at most 60 characters, letters,
  // digits, spaces and - _ . ( ) only, and not the name the popup keeps its last choice in.
  static bool UsableName(std::string_view name);

  // Control numbers of the form (valid while it is open), for the program and its tests.
  struct RowControls {
    int32_t Prompt = 0;
    int32_t Middle = 0;
    int32_t Low = 0;
    int32_t High = 0;
  };
  std::vector<RowControls> Rows;
  int32_t SyntaxLine = 0;
  int32_t SavedList = 0;
  int32_t NameEntry = 0;
  int32_t SaveButton = 0;
  int32_t UseButton = 0;
  int32_t MoreButton = 0;
  int32_t ClearButton = 0;
  int32_t OKButton = 0;
  int32_t CancelButton = 0;
};

}  // namespace mivo
