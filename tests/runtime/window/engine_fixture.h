// Shared set-up of the window engine tests: an engine on a headless backend with a virtual
// clock, the test's thread as the program's first thread, hooks that keep the process alive.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/window/engine.h"
#include "runtime/window/event_codes.h"
#include "runtime/window/headless_backend.h"
#include "runtime/window/runtime_errors.h"

namespace mivo::testing {

inline ControlSpec MakeControl(ControlKind kind, int32_t number, std::string text = {},
                               uint32_t attributes = 0) {
  ControlSpec c;
  c.kind = kind;
  c.number = number;
  c.text = std::move(text);
  c.attributes = attributes;
  return c;
}

// A window with entries 1..entries and, after them, an OK button.
inline WindowSpec FormSpec(int entries = 3, uint32_t attributes = 0) {
  WindowSpec spec;
  spec.name = "P1$WINDOW";
  spec.title = "Form";
  spec.attributes = attributes;
  for (int i = 1; i <= entries; ++i) spec.controls.push_back(MakeControl(ControlKind::Entry, i));
  spec.controls.push_back(MakeControl(ControlKind::Button, entries + 1, "OK",
                                      control_attr::Default));
  return spec;
}

// Events of the thread-change family that a test of something else skips.
inline bool IsBackgroundEvent(int code) {
  return code == event::Suspend || code == event::Resume || code == event::LoseFocus ||
         code == event::GainFocus;
}

// The next event that is not background noise, answering background events with `resume` 0.
inline int NextEvent(WindowEngine& engine, int resume = 0) {
  bool more = engine.AcceptNext(resume);
  while (more && IsBackgroundEvent(engine.CurrentEvent())) more = engine.AcceptNext(0);
  return more ? engine.CurrentEvent() : -1;
}

class EngineTest : public ::testing::Test {
 protected:
  EngineTest() : engine_(backend_, WindowEngine::Options{true, true}), main_(engine_) {}

  HeadlessBackend backend_;
  WindowEngine engine_;
  WindowEngine::MainThread main_;
};

}  // namespace mivo::testing
