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
  std::string tip;                 // tooltip; empty = the designed one
  bool scrollBar = true;           // a list's vertical scroll bar is shown
  std::vector<int32_t> columnWidths;  // a list's column widths (dialog units); none = designed
  bool concealed = false;          // an entry shows a mask in place of its text
  uint32_t concealedColumns = 0;   // a list shows a fixed mask in these columns (bit 0 = 1st)
  bool secret = false;             // an entry's text is a secret (the clipboard treats it so)
  // An image whose text names a file shows that file. It is drawn at this size (dialog
  // units; 0 = the control's size) and scrolls inside the control when larger.
  int32_t contentWidth = 0;
  int32_t contentHeight = 0;
  // A box's fill and border colours (0xBBGGRR); -1 = as designed.
  int32_t fillColour = -1;
  int32_t borderColour = -1;
};

// Where a window is and how it is shown, in the window's own units (dialog units).
struct WindowPlacementView {
  Rect rect;                       // DefaultCoordinate: leave that part as it is
  bool maximized = false;
  bool iconized = false;
};

// A control moved or sized by the program (a resizer), in dialog units.
struct ControlPlace {
  int32_t number = 0;
  Rect rect;
};

// A popup menu at a point of a window: the menu text in the runtime's popup syntax (entries
// separated by "|", "{" and "}" around submenus, "~" disabled, "+"/"-" checked, "-" alone a
// separator, "[icon]" before the text an icon). The answer is the 1-based number of the
// chosen entry among the selectable ones, 0 for none (InputKind::PopupAnswered).
struct PopupRequest {
  uint64_t id = 0;
  WindowHandle window = 0;
  std::string menu;
  int32_t x = 0;                   // in the window's client coordinates (dialog units)
  int32_t y = 0;
};

// A small floating tool window whose buttons stand for a popup menu's entries. Pressing a
// button sends InputKind::ToolboxPressed with its control and event.
struct ToolboxButton {
  std::string text;
  std::string icon;
  int32_t control = 0;             // the control the event goes to
  int32_t event = 0;
  bool enabled = true;
  bool checked = false;
};
struct ToolboxView {
  WindowHandle owner = 0;
  std::string title;
  std::vector<ToolboxButton> buttons;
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
  PopupAnswered,   // box = request id, value = chosen entry (1-based), 0 = none
  ToolboxPressed,  // control, value = the event the button posts
  TabChosen,       // control = the sheet, value = the chosen tab (1-based)
  ColumnsResized,  // control = the list, text = every column's width (dialog units), "61,42"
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

  // Commands a backend may leave out (the defaults do nothing).
  // The wait cursor over every window of the program, or the normal one back.
  virtual void SetBusyCursor(bool busy) { (void)busy; }
  // Moves and sizes the window, or maximises, minimises or restores it.
  virtual void PlaceWindow(WindowHandle window, WindowPlacementView placement) {
    (void)window, (void)placement;
  }
  // The smallest and largest size the person may give the window (0 = no limit).
  virtual void SetSizeLimits(WindowHandle window, int32_t minWidth, int32_t minHeight,
                             int32_t maxWidth, int32_t maxHeight) {
    (void)window, (void)minWidth, (void)minHeight, (void)maxWidth, (void)maxHeight;
  }
  // Moves and sizes several controls at once, shown together without an intermediate state.
  virtual void PlaceControls(WindowHandle window, std::vector<ControlPlace> places) {
    (void)window, (void)places;
  }
  // Shows a popup menu; false when this backend has none (the engine then answers 0).
  virtual bool ShowPopup(PopupRequest request) {
    (void)request;
    return false;
  }
  // Shows (or replaces) the floating toolbox of a window; an empty title and no buttons
  // removes it.
  virtual void ShowToolbox(ToolboxView toolbox) { (void)toolbox; }
  // A control the program created after the window opened (an editor laid over a list
  // cell), and its removal.
  virtual void AddControl(WindowHandle window, ControlSpec spec, ControlView control) {
    (void)window, (void)spec, (void)control;
  }
  virtual void RemoveControl(WindowHandle window, int32_t control) { (void)window, (void)control; }
  // The text of a zone of the window's status bar (1-based).
  virtual void SetStatusText(WindowHandle window, int32_t zone, std::string text) {
    (void)window, (void)zone, (void)text;
  }
};

}  // namespace mivo
