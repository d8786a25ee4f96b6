// The standard actions a menu item or button may carry out on the display: clipboard
// operations on the focused control, arranging the frame's MDI children, printer set-up.
#pragma once

class QMdiArea;
class QWidget;

namespace mivo::qt {

// desc::StandardAction values that the display carries out itself.
enum class DisplayAction { None, Cut, Copy, Paste, Clear, Undo, Tile, Cascade, ArrangeIcons, PrintSetup };
DisplayAction DisplayActionOf(int standardAction);

// Clipboard and editing actions act on the focused entry or text; returns false when no
// editable control has the focus.
bool EditFocusedControl(DisplayAction action);

// Minimised children go in a row along the bottom of the area.
void ArrangeIcons(QMdiArea* area);

// The printer set-up dialog, opened without blocking; the chosen settings are kept for
// the program's printing.
void OpenPrinterSetup(QWidget* parent);

}  // namespace mivo::qt
