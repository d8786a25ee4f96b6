// Message boxes of a run without windows: told on standard error, answered at once.
#include "app/batch_display.h"

#include <cstdio>
#include <string>

namespace mivo::app {

void BatchDisplay::Attach(InputSink* sink) {
  sink_ = sink;
  HeadlessBackend::Attach(sink);
}

void BatchDisplay::ShowMessage(MessageBoxRequest request) {
  std::string text = request.text;
  // Each CR LF pair becomes one space, so the whole text stays on one line of standard error:
  // "a\r\nb" prints as "a b".
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) {
    text.replace(at, 2, " ");
  }
  std::fprintf(stderr, "mivo: %s%s%s\n", request.caption.c_str(), request.caption.empty() ? "" : ": ",
               text.c_str());
  int32_t answer = request.defaultValue;
  // A default of zero counts as none and falls back to the first button: a default of 0 with
  // buttons valued 2 and 7 answers 2.
  if (answer == 0 && !request.buttons.empty()) answer = request.buttons.front().value;
  InputMessage m;
  m.kind = InputKind::MessageAnswered;
  m.box = request.id;
  m.value = answer;
  if (sink_ != nullptr) sink_->Push(std::move(m));
}

}  // namespace mivo::app
