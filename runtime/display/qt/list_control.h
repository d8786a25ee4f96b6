// The list box: columns from the list's format string, the rows the engine holds, each cell
// shown through its column's picture.
//
// A list with immediate notification (IMM) does not scroll by itself: its scroll bar (thumb
// 0..100, set by the program) reports every request, and its navigation keys go to the
// engine like every other list's; the highlight is always the engine's selected row. Its
// rows are laid out so that exactly the page the program holds fills the list (the same
// count of rows the browse pages by), and the wheel and the touchpad are turned into whole
// rows: a wheel notch is the desktop's count of lines, a touchpad's pixels add up to rows.
// Every column's width can be dragged; the new widths are reported in dialog units.
#pragma once

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "runtime/window/listbox_format.h"

class QScrollBar;
class QTreeWidget;

namespace mivo::qt {

class DialogUnits;

class ListControl : public QWidget {
 public:
  struct Callbacks {
    std::function<void(int32_t row)> rowChosen;              // 1-based
    std::function<void(int32_t code, int32_t position)> scroll;  // IMM scroll bar requests
    // The person dragged a column's edge: every column's width, in dialog units.
    std::function<void(std::vector<int32_t> widths)> columnsResized;
  };

  ListControl(const std::string& format, bool immediate, const DialogUnits& units,
              Callbacks callbacks, QWidget* parent);

  void SetRows(const std::vector<std::string>& rows, int32_t selectedRow);
  void SetThumb(int32_t position);
  // Columns (bit 0 = the first) whose non-blank cells show a fixed mask; applies from the
  // next SetRows.
  void SetConcealedColumns(uint32_t columns) { concealedColumns_ = columns; }
  // Shows or hides an IMM list's scroll bar.
  void SetScrollBarShown(bool shown);
  // Column widths in dialog units (the program's saved widths); none keeps the designed ones.
  void SetColumnWidths(const std::vector<int32_t>& widths);
  std::vector<int32_t> ColumnWidths() const;
  // The rows a wheel or touchpad event asks for: negative up, positive down, 0 while a
  // touchpad's movement has not yet added up to a row.
  int TakeWheel(const QPoint& angleDelta, const QPoint& pixelDelta);
  // The rows the list shows whole (the page of an IMM list).
  int PageRows() const;

  QTreeWidget* View() const { return view_; }
  QScrollBar* ImmScrollBar() const { return immBar_; }
  int ColumnCount() const;
  // The text shown in a cell (row and column 0-based), for tests and dumps.
  QString CellText(int row, int column) const;
  int32_t SelectedRow() const;  // 1-based, 0 = none

 private:
  QString CellFor(const std::vector<std::string>& fields, size_t column, size_t* nextField) const;
  void OnScrollAction(int action);
  void FitRows();
  void resizeEvent(QResizeEvent* event) override;

  ListFormat format_;
  bool immediate_ = false;
  Callbacks callbacks_;
  QTreeWidget* view_ = nullptr;
  QScrollBar* immBar_ = nullptr;
  int32_t thumb_ = 0;
  bool updating_ = false;
  uint32_t concealedColumns_ = 0;
  bool hasHeader_ = false;
  double unitsY_ = 1.625;  // pixels per vertical dialog unit
  double unitsX_ = 1.5;
  int wheelAngle_ = 0;     // wheel eighths of a degree not yet turned into rows
  int wheelPixels_ = 0;    // touchpad pixels not yet turned into rows
};

}  // namespace mivo::qt
