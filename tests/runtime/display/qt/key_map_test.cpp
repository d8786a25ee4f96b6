// Qt keys and mouse buttons to the runtime's key codes.
#include <gtest/gtest.h>

#include <QInputDevice>
#include <QKeyEvent>

#include "runtime/display/qt/key_map.h"
#include "runtime/window/key_codes.h"

namespace mivo::qt {
namespace {

TEST(KeyMapTest, KeysWithModifiersBecomeRuntimeCodes) {
  struct Case {
    int qtKey;
    Qt::KeyboardModifiers modifiers;
    int32_t code;
  };
  const Case cases[] = {
      {Qt::Key_Tab, Qt::NoModifier, key::Tab},
      {Qt::Key_Backtab, Qt::ShiftModifier, key::ShiftTab},
      {Qt::Key_Return, Qt::ControlModifier, key::CtrlEnter},
      {Qt::Key_Enter, Qt::NoModifier, key::Enter},
      {Qt::Key_PageDown, Qt::ControlModifier, key::CtrlPageDown},
      {Qt::Key_A, Qt::AltModifier, key::AltBit | key::LetterA},
      {Qt::Key_F1, Qt::NoModifier, key::F1},
      {Qt::Key_F12, Qt::ShiftModifier, key::ShiftBit | key::F12},
      {Qt::Key_Apostrophe, Qt::ControlModifier, key::Ditto},
      {Qt::Key_Exclam, Qt::ShiftModifier, key::ShiftBit | (key::Digit0 + 1)},
      {Qt::Key_Shift, Qt::ShiftModifier, 0},
  };
  // A keyboard of the test's own: without an application Qt would make up a primary
  // keyboard on the first key event and never free it.
  const QInputDevice keyboard(QStringLiteral("test keyboard"), 1,
                              QInputDevice::DeviceType::Keyboard);
  for (const Case& c : cases) {
    QKeyEvent event(QEvent::KeyPress, c.qtKey, c.modifiers, 0, 0, 0, QString(), false, 1,
                    &keyboard);
    EXPECT_EQ(KeyCode(event), c.code) << "Qt key " << c.qtKey;
  }
}

TEST(KeyMapTest, MouseButtonsAndDoubleClicks) {
  EXPECT_EQ(MouseCode(Qt::LeftButton, false), key::MouseLeft);
  EXPECT_EQ(MouseCode(Qt::LeftButton, true), key::MouseLeft2);
  EXPECT_EQ(MouseCode(Qt::RightButton, true), key::MouseRight2);
  EXPECT_EQ(MouseCode(Qt::MiddleButton, false), key::MouseCenter);
  EXPECT_EQ(MouseCode(Qt::BackButton, false), 0);
}

}  // namespace
}  // namespace mivo::qt
