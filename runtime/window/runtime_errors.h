// Run-time errors, HALT and assertion reports, as the window engine's code names them. They
// live in the runtime core, so that code below the window engine can stop the program too; the
// engine shows their boxes (see message_box.cpp).
#pragma once

#include "runtime/core/runtime_errors.h"
