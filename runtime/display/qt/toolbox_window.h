// The floating toolbox of a window: a small tool window whose buttons stand for the entries
// of the window's popup menu. Pressing a button hands its control and event to the engine.
// GUI thread only.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

#include "runtime/window/display_backend.h"

namespace mivo::qt {

class ToolboxWindow : public QWidget {
 public:
  using Pressed = std::function<void(int32_t control, int32_t event)>;
  ToolboxWindow(QWidget* owner, Pressed pressed);

  // Shows the buttons of `view` (replacing the ones shown before).
  void Show(const ToolboxView& view);

 private:
  Pressed pressed_;
};

}  // namespace mivo::qt
