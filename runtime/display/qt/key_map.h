// Translation of Qt's keys and mouse buttons into the runtime's key codes.
#pragma once

#include <cstdint>

#include <Qt>

class QKeyEvent;
class QMouseEvent;

namespace mivo::qt {

// The runtime key number (low byte) of a Qt key; 0 when the runtime has none.
int32_t KeyNumber(int qtKey);

// The full key code of a key press (number plus Shift/Ctrl/Alt bits); 0 for keys the runtime
// does not know (a lone modifier, for instance).
int32_t KeyCode(const QKeyEvent& event);
uint16_t KeyState(Qt::KeyboardModifiers modifiers);

// The runtime's mouse code of a press or double click: 1..3, 5..7 for double clicks; 0 for
// buttons the runtime has no code for.
int32_t MouseCode(Qt::MouseButton button, bool doubleClick);

}  // namespace mivo::qt
