// The page of a list box: how many rows it shows and where each row and cell lies, in
// dialog units. The browse manager pages by this count and the display lays its rows out
// by the same measures, so the rows the program holds are exactly the rows on the screen.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/window/window_model.h"

namespace mivo {

constexpr int32_t kListRowHeight = 10;     // one row, dialog units
constexpr int32_t kListHeaderHeight = 10;  // the column headers, when the format has any
constexpr int32_t kListBorder = 1;         // the frame on each side
constexpr int32_t kListDefaultRows = 10;   // a list without a designed height

// True when a column of the format string (or a group) has a header.
bool ListFormatHasHeader(std::string_view format);

// The rows a list of the given height shows whole; at least 1.
int32_t ListPageRows(int32_t height, bool header);

// The 1-based row at `y` (from the list's top edge); 0 for the header, the frame or below
// the last whole row.
int32_t ListRowAt(int32_t y, int32_t height, bool header);

// The cell of a 1-based row and column of a list placed at `list`: the column's left edge
// and width from the format's widths (columns past the format get none).
Rect ListCellRect(const Rect& list, std::string_view format, int32_t row, int32_t column);

}  // namespace mivo
