// The boundary between the window engine and whatever shows its windows.
//
// The engine owns all window and control state. It tells a backend what to show through the
// commands of DisplayBackend; a backend turns a person's actions into InputMessages and pushes
// them into the engine through InputSink. Both directions are asynchronous:
//  - The engine calls the backend while it holds the runtime lock. A backend must not block
//    in these calls nor call back into the engine's program operations; a GUI backend queues
//    the command to its GUI thread. Every argument is passed by value.
//  - InputSink::Push never takes the runtime lock; a GUI thread may call it at any time. The
//    input is queued for the thread that owns the window and handled there.
// A backend never sees program memory: values bound to program variables are moved by the
// engine (Update/Display) and reach the backend as texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/window/window_model.h"

namespace mivo {

using WindowHandle = uint32_t;  // 0 = none

// What one control shows; sent whole whenever any part of it changes.
struct ControlView {
  int32_t number = 0;
  ControlKind kind = ControlKind::String;
  std::string text;                // the screen text (entry contents, caption)
  bool enabled = true;
  bool visible = true;
  std::vector<std::string> rows;   // list rows, columns separated by '\t'
  int32_t selectedRow = 0;         // 1-based, 0 = none
  int32_t thumb = 0;               // vertical thumb position 0..100
};

struct MessageButton {
  std::string caption;             // "&Yes"
  int32_t value = 0;               // what MESSAGE returns when it is pressed
  int32_t systemId = 0;            // identifier of the matching standard dialog button
};

struct MessageBoxRequest {
  uint64_t id = 0;                 // echoed in the answer
  WindowHandle owner = 0;          // the calling thread's active window, 0 = none
  std::string caption;
  std::string text;                // lines separated by "\r\n"
  std::string icon;
  std::vector<MessageButton> buttons;
  int32_t defaultValue = 0;
  bool systemModal = false;
  FontSpec font;
};

enum class InputKind : uint8_t {
  Key,             // key: a key code (with modifier bits); to the window's focus control
  Click,           // control, key (a mouse code: 1, 2, 5 ...), x, y
  MouseUp,         // control, x, y
  TextEdited,      // control, text: the person changed the screen text of an entry
  RowChosen,       // control, value = 1-based row: a click on a list row
  Scroll,          // control, value = scroll code (0..7), position = thumb 0..100
  MenuChosen,      // control = menu item number (negative)
  Resized,         // x, y = new width, height
  Moved,           // x, y = new position
  Maximized,
  Iconized,
  Restored,
  CloseRequested,  // the person asked to close the window
  Activated,       // the window became the active window
  MessageAnswered, // box = request id, value = button value, 0 = closed without a button
};

struct InputMessage {
  InputKind kind = InputKind::Key;
  WindowHandle window = 0;
  int32_t control = 0;
  int32_t key = 0;
  uint16_t keyState = 0;
  int32_t x = 0;
  int32_t y = 0;
  int32_t value = 0;
  int32_t position = 0;
  uint64_t box = 0;
  std::string text;
};

// Where input goes; implemented by the engine.
class InputSink {
 public:
  virtual ~InputSink() = default;
  virtual void Push(InputMessage message) = 0;
};

class DisplayBackend {
 public:
  virtual ~DisplayBackend() = default;

  // Called once when the engine starts using the backend.
  virtual void Attach(InputSink* sink) = 0;

  // A new window; frame is the application frame for an MDI child (0 otherwise). Returns
  // false when the window cannot be shown (the window then gets OpenFailed).
  virtual bool CreateWindow(WindowHandle window, const WindowSpec& spec, WindowHandle frame,
                            const std::vector<ControlView>& controls) = 0;
  virtual void DestroyWindow(WindowHandle window) = 0;
  virtual void SetTitle(WindowHandle window, std::string title) = 0;
  virtual void UpdateControl(WindowHandle window, ControlView control) = 0;
  virtual void SetFocus(WindowHandle window, int32_t control) = 0;
  virtual void BringToTop(WindowHandle window) = 0;
  virtual void SetMenuItem(WindowHandle window, int32_t item, bool enabled, bool checked) = 0;
  virtual void ShowMessage(MessageBoxRequest request) = 0;
  virtual void Beep() = 0;
};

}  // namespace mivo
