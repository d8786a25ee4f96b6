// The display of a run without windows (mivo --print-pdf): windows exist only in the
// engine, and every message box is written to standard error and answered with its default
// button at once, so that a script never waits for a person.
#pragma once

#include "runtime/window/headless_backend.h"

namespace mivo::app {

class BatchDisplay : public HeadlessBackend {
 public:
  void Attach(InputSink* sink) override;
  void ShowMessage(MessageBoxRequest request) override;

 private:
  InputSink* sink_ = nullptr;
};

}  // namespace mivo::app
