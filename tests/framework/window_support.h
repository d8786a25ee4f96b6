// Shared set-up of the window manager, toolbar, popup and resize tests: a headless window
// engine on this thread, hooks that keep the process alive on assertions, a window built
// from a small description, and a person acting at the screen from a second thread.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "runtime/window/engine.h"
#include "runtime/window/headless_backend.h"
#include "runtime/core/runtime_errors.h"

namespace mivo::testing {

struct WindowAssertions {
  static inline std::string module;
  static inline std::string message;
};

class WindowTest : public ::testing::Test {
 protected:
  WindowTest() : engine_(backend_, WindowEngine::Options{true, true}), main_(engine_) {
    WindowAssertions::module.clear();
    WindowAssertions::message.clear();
    SetTerminationHandler([](int) {});
    SetAssertionHook([](const std::string& module, int, const std::string& message) {
      WindowAssertions::module = module;
      WindowAssertions::message = message;
    });
  }
  ~WindowTest() override {
    SetTerminationHandler(nullptr);
    SetAssertionHook(nullptr);
  }

  // Runs `program` on this thread while `person` acts on the window it opens.
  void WithPerson(const std::function<void()>& program,
                  const std::function<void(WindowHandle)>& person) {
    const size_t before = backend_.WindowsCreated();  // closed windows count too
    std::thread actor([&] {
      backend_.WaitForWindowsCreated(before + 1);
      person(backend_.OpenWindows().back());
    });
    program();
    actor.join();
  }

  // Waits (a few seconds at most) until `done` holds.
  static bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 500; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  HeadlessBackend backend_;
  WindowEngine engine_;
  WindowEngine::MainThread main_;
};

// A control of a test window.
inline ControlSpec MakeControl(ControlKind kind, int32_t number, Rect rect,
                               const std::string& text = "", int32_t parent = 0) {
  ControlSpec c;
  c.kind = kind;
  c.number = number;
  c.rect = rect;
  c.text = text;
  c.parent = parent;
  return c;
}

}  // namespace mivo::testing
