// MESSAGE as a dialog: the engine's caption, text ("\r\n" line breaks), icon, buttons and
// default button. The dialog never blocks: its answer (the pressed button's value, 0 when it
// was closed without a button) goes to `answered` once.
#pragma once

#include <functional>

#include "runtime/window/display_backend.h"

class QMessageBox;
class QWidget;

namespace mivo::qt {

QMessageBox* OpenMessageDialog(const MessageBoxRequest& request, QWidget* owner,
                               std::function<void(int32_t value)> answered);

}  // namespace mivo::qt
