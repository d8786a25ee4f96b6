// The list box: columns from the list's format string, the rows the engine holds, each cell
// shown through its column's picture.
//
// A list with immediate notification (IMM) does not scroll by itself: its scroll bar (thumb
// 0..100, set by the program) reports every request, and its navigation keys go to the
// engine like every other list's; the highlight is always the engine's selected row.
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
  };

  ListControl(const std::string& format, bool immediate, const DialogUnits& units,
              Callbacks callbacks, QWidget* parent);

  void SetRows(const std::vector<std::string>& rows, int32_t selectedRow);
  void SetThumb(int32_t position);

  QTreeWidget* View() const { return view_; }
  QScrollBar* ImmScrollBar() const { return immBar_; }
  int ColumnCount() const;
  // The text shown in a cell (row and column 0-based), for tests and dumps.
  QString CellText(int row, int column) const;
  int32_t SelectedRow() const;  // 1-based, 0 = none

 private:
  QString CellFor(const std::vector<std::string>& fields, size_t column, size_t* nextField) const;
  void OnScrollAction(int action);

  ListFormat format_;
  bool immediate_ = false;
  Callbacks callbacks_;
  QTreeWidget* view_ = nullptr;
  QScrollBar* immBar_ = nullptr;
  int32_t thumb_ = 0;
  bool updating_ = false;
};

}  // namespace mivo::qt
