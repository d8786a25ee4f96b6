// The list box format string: its checker and the column model that the list display uses.
//
// A format string is a sequence of column specifications ("61L(2)|M~Company~@s20@"),
// optionally bracketed into groups ("[...](120)~Header~"). CheckFormat answers 0 for a valid
// string, otherwise the 1-based position at which the check stopped; ParseListFormat also
// fills the column model.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mivo {

// Flag letters that take no argument. A column may carry all of them, a group all but "/"
// and "?".
enum ListFlag : uint32_t {
  kListFlagColoursFromQueue = 1u << 0,  // "*": cell colours taken from the queue
  kListFlagFixed = 1u << 1,              // "F": fixed (not scrolled horizontally)
  kListFlagIcon = 1u << 2,               // "I": icon taken from the queue
  kListFlagTransparentIcon = 1u << 3,    // "J": transparent icon taken from the queue
  kListFlagResizable = 1u << 4,          // "M": the user may resize the column
  kListFlagTipFromQueue = 1u << 5,       // "P": tool tip taken from the queue
  kListFlagStyleFromQueue = 1u << 6,     // "Y": style taken from the queue
  kListFlagUnderline = 1u << 7,          // "_": line under the column
  kListFlagRightBorder = 1u << 8,        // "|": line right of the column
  kListFlagLastOnLine = 1u << 9,         // "/": the next column starts a new line of the row
  kListFlagEditable = 1u << 10,          // "?": the cell may be edited in place
};

struct ListHeader {
  bool given = false;
  std::string text;
  char alignment = 0;  // 0 = the column's own, else 'L', 'R', 'C' or 'D'
  bool hasOffset = false;
  uint32_t offset = 0;
};

// "H" or "S" with an optional number.
struct ListNumberedFlag {
  bool given = false;
  bool hasValue = false;
  uint32_t value = 0;
};

// "T" with its optional letters "1", "B", "I", "L", "R".
struct ListTree {
  bool given = false;
  std::string letters;  // upper case, in the order written
};

struct ListColumn {
  uint32_t width = 0;
  char alignment = 'L';  // 'L', 'R', 'C' or 'D' (decimal)
  bool hasOffset = false;
  uint32_t offset = 0;
  uint32_t fieldNumber = 0;  // 0 = the next queue field after the previous column's
  std::string picture;       // with its leading "@" ("@s20"); empty = none
  ListHeader header;
  std::vector<std::string> colours;  // "E(...)": up to four items, empty item = default
  bool hasColours = false;
  bool hasStyle = false;
  uint32_t style = 0;
  bool hasQ = false;
  std::string q;
  uint32_t flags = 0;  // ListFlag bits
  ListNumberedFlag h;
  ListNumberedFlag s;
  ListTree tree;
  int group = -1;  // index into ListFormat::groups, -1 when not grouped
};

struct ListGroup {
  size_t firstColumn = 0;
  size_t columnCount = 0;
  bool hasWidth = false;
  uint32_t width = 0;
  uint32_t flags = 0;
  ListNumberedFlag h;
  ListNumberedFlag s;
  ListTree tree;
  ListHeader header;
};

struct ListFormat {
  std::vector<ListColumn> columns;
  std::vector<ListGroup> groups;
};

// 0 when the whole string is valid, otherwise the 1-based position where the check stopped.
int CheckFormat(std::string_view format);

// Checks and parses; on failure returns the position as CheckFormat does and leaves `out`
// empty. `out` may be null.
int ParseListFormat(std::string_view format, ListFormat* out);

}  // namespace mivo
