// The page of a list box: rows and cells in dialog units.
#include "runtime/window/listbox_page.h"

#include <algorithm>

#include "runtime/window/listbox_format.h"

namespace mivo {

// A format that fails to parse counts as headerless. Otherwise one header on any column or group
// is enough for the whole list to reserve the header band.
bool ListFormatHasHeader(std::string_view format) {
  ListFormat parsed;
  if (ParseListFormat(format, &parsed) != 0) return false;
  for (const ListColumn& column : parsed.columns) {
    if (column.header.given) return true;
  }
  for (const ListGroup& group : parsed.groups) {
    if (group.header.given) return true;
  }
  return false;
}

int32_t ListPageRows(int32_t height, bool header) {
  // A height that was not designed, or is zero or negative, gives kListDefaultRows rather than a
  // measured count.
  if (height == DefaultCoordinate || height <= 0) return kListDefaultRows;
  const int32_t inside = height - 2 * kListBorder - (header ? kListHeaderHeight : 0);
  // Integer division drops a partly visible row. For example, a height of 122 with a header leaves
  // 122 - 2 - 10 = 110 units inside, which is 11 rows. A list too short for even one row still
  // reports 1.
  return std::max<int32_t>(1, inside / kListRowHeight);
}

int32_t ListRowAt(int32_t y, int32_t height, bool header) {
  const int32_t top = kListBorder + (header ? kListHeaderHeight : 0);
  // A `y` above the first row (in the frame or the header band) gives 0. With a header the first
  // row starts at 11, so y = 25 gives (25 - 11) / 10 + 1 = row 2.
  if (y < top) return 0;
  const int32_t row = (y - top) / kListRowHeight + 1;
  return row <= ListPageRows(height, header) ? row : 0;
}

Rect ListCellRect(const Rect& list, std::string_view format, int32_t row, int32_t column) {
  ListFormat parsed;
  // On a parse failure the format is treated as empty, so every column gets width 0 and its left
  // edge is the border.
  if (ParseListFormat(format, &parsed) != 0) parsed = ListFormat{};
  const bool header = ListFormatHasHeader(format);
  Rect cell;
  // A list without a designed position is placed at the origin.
  const int32_t listX = list.x == DefaultCoordinate ? 0 : list.x;
  const int32_t listY = list.y == DefaultCoordinate ? 0 : list.y;
  int32_t left = kListBorder;
  int32_t width = 0;
  // Adds up the widths of the columns before the target one. A column number below 1 or past the
  // format keeps width 0, with its left edge after all the widths.
  for (int32_t c = 1; c <= static_cast<int32_t>(parsed.columns.size()); ++c) {
    const int32_t w = static_cast<int32_t>(parsed.columns[static_cast<size_t>(c - 1)].width);
    if (c == column) {
      width = w;
      break;
    }
    left += w;
  }
  cell.x = listX + left;
  // Row numbers below 1 are treated as row 1. With a header, a list at y = 20 puts row 3 at 20 + 1
  // + 10 + 20 = 51.
  cell.y = listY + kListBorder + (header ? kListHeaderHeight : 0) + (std::max(row, 1) - 1) * kListRowHeight;
  cell.width = width;
  cell.height = kListRowHeight;
  return cell;
}

}  // namespace mivo
