// A popup menu built from the runtime's popup text: entries separated by "|", a submenu as
// "{Title|entry|...}", "~" before a disabled entry, "+" before a checked one, "-" before one
// with an unchecked check mark, "-" alone a separator and "[icon]" before the text an icon.
// GUI thread only.
#pragma once

#include <QPoint>

#include <cstdint>
#include <string>

class QMenu;
class QWidget;

namespace mivo::qt {

// Fills `menu` from the text; the choosable entries get the numbers 1, 2 ... in order (the
// number is the action's data).
void BuildPopupMenu(QMenu* menu, const std::string& text);

// Shows the menu at a global position and waits for the choice: its number, 0 for none.
int32_t RunPopupMenu(QWidget* parent, const std::string& text, QPoint global);

}  // namespace mivo::qt
