// The progress window of the report tests and benchmarks: a timer of one hundredth, the
// progress bar (1), the percentage text (2) and Cancel (3).
#pragma once

#include "runtime/window/window_model.h"

namespace mivo::testing {

inline WindowSpec ProgressWindowSpec() {
  WindowSpec spec;
  spec.name = "PROGRESS";
  spec.title = "Progress...";
  spec.rect = Rect{DefaultCoordinate, DefaultCoordinate, 142, 59};
  spec.timer = 1;
  for (ControlKind kind : {ControlKind::Progress, ControlKind::String, ControlKind::Button}) {
    ControlSpec c;
    c.kind = kind;
    c.number = static_cast<int32_t>(spec.controls.size()) + 1;
    c.text = kind == ControlKind::Button ? "Cancel" : "";
    spec.controls.push_back(c);
  }
  return spec;
}

}  // namespace mivo::testing
