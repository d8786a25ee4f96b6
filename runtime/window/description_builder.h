// Builds the engine's window model from a loaded description: every control with its kind,
// number, nesting, geometry (still in dialog units; the display converts them through the
// window font's metrics), texts and flags, and the menu bar with its numbered entries.
#pragma once

#include "runtime/window/description.h"
#include "runtime/window/window_model.h"

namespace mivo {

WindowSpec BuildWindowSpec(const desc::StructureDesc& structure);

}  // namespace mivo
