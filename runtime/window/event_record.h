// One posted event as the engine queues it.
//
// A record posted while its target window is handling an event is a copy of that event's
// record with the new message number and control, so the key code, keyboard state and mouse
// position of the causing event travel along.
#pragma once

#include <cstdint>

#include "runtime/window/display_backend.h"
#include "runtime/window/event_codes.h"

namespace mivo {

struct EventRecord {
  WindowHandle window = 0;
  uint32_t message = 0;        // EventMessageBase + event code
  int32_t thread = 0;          // 1-based thread number of the target window
  int32_t control = 0;         // 0 for window events
  const void* owner = nullptr; // the window's owner object at posting time
  int32_t keyCode = 0;
  uint16_t keyState = 0;
  int32_t mouseX = 0;
  int32_t mouseY = 0;

  int Code() const { return static_cast<int>(message - engine_message::EventMessageBase); }
};

}  // namespace mivo
