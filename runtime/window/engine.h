// The window engine: threads, windows, controls, events and the ACCEPT loop.
//
// One engine serves the process (WindowEngine::Current()). Program code of every thread runs
// under the engine's runtime lock; a thread gives the lock up while it waits for its next
// event. Each runtime thread has a slot (1-based thread number = slot + 1; at most 64), a
// stack of windows (the top one is its active window and runs the loop) and an input queue.
// The engine keeps every window's and control's state and shows it through a DisplayBackend;
// the backend's input comes back through Push() and is handled on the window's own thread.
//
// Control operations (SetText, Display, Select ...) act on the calling thread's top window.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/window/display_backend.h"
#include "runtime/window/event_record.h"
#include "runtime/window/runtime_lock.h"
#include "runtime/window/window_model.h"

namespace mivo {

using ThreadProcedure = std::function<void(const std::vector<std::string>& parameters)>;

// Moves a value between a control and the program variable it is bound to: read gives the
// variable's display text, write stores a screen text into the variable.
struct ControlBinding {
  std::function<std::string()> read;
  std::function<void(const std::string&)> write;
};

// Turns a navigation key (or a scroll code, with scroll = true) of an IMM list into the event
// the list posts; 0 = no event.
using ListNavigation = int (*)(int32_t keyOrScrollCode, bool scroll);
int DefaultListNavigation(int32_t keyOrScrollCode, bool scroll);

class WindowEngine : public InputSink {
 public:
  static constexpr int MaxThreads = 64;
  static constexpr int32_t MinimumStackSize = 20000;

  // States in which START starts no thread and returns 0.
  enum class StartState {
    Normal,
    Inline,   // the procedure runs on the calling thread (a program built without threads)
    Discard,  // the parameters are dropped (the program is ending)
  };

  struct Options {
    bool virtualClock = false;  // time moves only by AdvanceClock (tests)
    bool newerLook = true;      // message boxes in "MS Sans Serif" 400 rather than "Helv" 700
  };

  explicit WindowEngine(DisplayBackend& backend);
  WindowEngine(DisplayBackend& backend, Options options);
  // Every thread started by Start must have ended (or be about to) when the engine goes.
  ~WindowEngine() override;
  WindowEngine(const WindowEngine&) = delete;
  WindowEngine& operator=(const WindowEngine&) = delete;

  static WindowEngine* Current();
  RuntimeLock& Lock();

  // Makes the calling thread the program's first thread (number 1) for a scope, holding the
  // runtime lock.
  class MainThread {
   public:
    explicit MainThread(WindowEngine& engine);
    ~MainThread();
    MainThread(const MainThread&) = delete;
    MainThread& operator=(const MainThread&) = delete;

   private:
    WindowEngine& engine_;
  };

  // --- threads --------------------------------------------------------------------------
  // START: runs the procedure on a new thread; returns its thread number or 0.
  int Start(ThreadProcedure procedure, int32_t stackSize = 0,
            std::vector<std::string> parameters = {});
  void SetStartState(StartState state);
  int ThreadNumber() const;                 // the calling thread's number, 0 = not a runtime thread
  int32_t ThreadStackSize(int thread) const;  // the stack size START gave the thread
  int RunningThreads() const;               // threads started by START that have not ended
  // Gives up the runtime lock until every thread started by START has ended.
  void WaitForThreads();
  // Gives up the runtime lock while `wait` runs (for a caller that must block).
  void WithoutLock(const std::function<void()>& wait);

  // --- windows --------------------------------------------------------------------------
  WindowHandle Open(const WindowSpec& spec);   // on the calling thread
  bool Close(WindowHandle window);             // false when it was not open
  bool IsOpen(WindowHandle window) const;
  WindowHandle TopWindow(int thread = 0) const;  // thread 0 = the calling thread
  WindowHandle ApplicationFrame() const;
  std::vector<WindowHandle> MdiChildren() const;
  int ClosingState(WindowHandle window) const;
  void SetWindowOwner(const void* owner);
  void SetTitle(const std::string& title);
  void SetIdleWork(std::function<void()> work);
  // Runs `handler` whenever the top window's event `code` becomes current, before the
  // program gets it; Unregister removes every handler of `owner`.
  void Register(int code, const void* owner, std::function<void()> handler);
  void Unregister(const void* owner);

  // --- the ACCEPT loop ------------------------------------------------------------------
  bool AcceptNext(int resume);
  int CurrentEvent() const;
  int CurrentField() const;
  int32_t CurrentKeycode() const;
  void SetKeycode(int32_t code);
  // The focus control as the program knows it: it moves when Selected for a control completes.
  // Keys act at once on the control the person clicked or tabbed to.
  int FocusField() const;
  const EventRecord* CurrentRecord() const;   // nullptr between events
  void PostEvent(int code, int control = 0, int thread = 0, bool front = false);
  void Select(int control);                   // 0 = accept all
  bool AcceptAllActive() const;

  // --- controls of the calling thread's top window --------------------------------------
  bool HasControl(int control) const;
  ControlKind Kind(int control) const;
  void SetText(int control, const std::string& text);
  std::string Text(int control) const;
  void Enable(int control, bool enabled);
  bool IsEnabled(int control) const;
  void Show(int control, bool visible);
  bool IsVisible(int control) const;
  void Bind(int control, ControlBinding binding);
  void Display(int control = 0);   // variable -> screen; 0 = every bound control
  void Update(int control = 0);    // screen -> variable; 0 = every bound control
  void SetRows(int control, std::vector<std::string> rows);
  void SetSelectedRow(int control, int32_t row);
  int32_t SelectedRow(int control) const;
  void SetThumb(int control, int32_t position);
  int32_t Thumb(int control) const;
  void SetTakesEvents(int control, bool takes);
  void SetMouseEvents(int control, bool wanted);
  void SetCompletionCheck(int control, bool marked, std::function<bool()> check = {});
  // Alert slots 1..255; control 0 = the window. Key 0 clears the slot.
  void SetAlert(int control, int slot, int32_t key);
  void ClearAlerts(int control);
  void SetTimer(int32_t hundredths);
  int32_t Timer() const;
  void SetMenuItem(int item, bool enabled, bool checked);
  void SetListNavigation(ListNavigation navigation);
  // Shows an entry (column 0) or one column of a list (1-based) masked, as passwords are;
  // the values themselves stay as they are.
  void SetConcealed(int control, bool concealed, int column = 0);
  // Marks an entry's text as a secret: what the person copies from it is kept from
  // clipboard managers and taken off the clipboard after a while.
  void SetSecret(int control, bool secret);
  // The controls of the calling thread's top window as they are now (rectangles as placed),
  // in control-number order; menu items are not among them.
  std::vector<ControlSpec> Controls() const;
  Rect ControlRect(int control) const;
  // Moves and sizes controls together (the display shows them at once).
  void PlaceControls(std::vector<ControlPlace> places);
  void SetTip(int control, const std::string& tip);
  std::string Tip(int control) const;
  // The selected tab of a sheet (1-based), as the person or the program chose it.
  int32_t SelectedTab(int sheet) const;
  void SetSelectedTab(int sheet, int32_t tab);

  // --- the top window's placement and the screen -----------------------------------------
  WindowPlacementView Placement() const;
  // The size of the top window's client area as shown now (maximised or not), dialog units;
  // before the display reported one, the placement's size.
  Rect ClientSize() const;
  void SetPlacement(const WindowPlacementView& placement);
  bool IsResizable() const;
  const WindowSpec* Spec() const;  // the top window's description, null when none
  // The smallest and largest size the person may give the top window (0 = no limit).
  void SetSizeLimits(int32_t minWidth, int32_t minHeight, int32_t maxWidth, int32_t maxHeight);
  // The wait cursor while the program works (true), or one such request ended (false): the
  // cursor is normal again when every request has ended. Message boxes and popup menus show
  // the normal cursor.
  void SetBusyCursor(bool busy);
  // PRESSKEY: the key reaches the top window as if the person pressed it.
  void PressKey(int32_t key);
  // The mouse position of the event being handled (or the last one), client coordinates.
  int32_t MouseX() const;
  int32_t MouseY() const;
  // Shows a popup menu over the top window at (x, y), DefaultCoordinate meaning the mouse
  // position, and waits without the runtime lock; the chosen entry (1-based) or 0.
  int32_t PopupAndWait(const std::string& menu, int32_t x, int32_t y);
  // Shows, replaces or (without buttons) removes the top window's floating toolbox.
  void ShowToolbox(ToolboxView toolbox);

  // --- controls made at run time and list details (engine_controls.cpp) ------------------
  // A control made from `spec` on the top window after it opened; its number is the next
  // above every control of the window (spec.number is ignored); 0 without a window.
  int CreateControl(ControlSpec spec);
  // Removes a control made by CreateControl (the focus goes back to the list or the first
  // control it can).
  void DestroyControl(int control);
  // A list's vertical scroll bar shown or hidden.
  void ShowScrollBar(int control, bool shown);
  bool ScrollBarShown(int control) const;
  // A list's column widths in dialog units (none: the designed widths). The person's
  // dragging sets them too and posts ColumnResize for the list.
  void SetColumnWidths(int control, std::vector<int32_t> widths);
  std::vector<int32_t> ColumnWidths(int control) const;
  // The size an image is drawn at (dialog units; 0 = the control's size): larger than the
  // control, it scrolls inside it. The image's text names the file it shows.
  void SetContentSize(int control, int32_t width, int32_t height);
  // A box's fill and border colours (0xBBGGRR; -1 = as designed).
  void SetBoxColours(int control, int32_t fill, int32_t border);
  // The text of a zone (1-based) of the top window's status bar.
  void SetStatusText(int zone, const std::string& text);
  std::string StatusText(int zone) const;

  // --- time -----------------------------------------------------------------------------
  int64_t Now() const;                  // hundredths of a second
  void AdvanceClock(int64_t hundredths);  // virtual clock only

  // --- message boxes --------------------------------------------------------------------
  // Shows the box and waits without the runtime lock for its answer.
  int32_t ShowMessageAndWait(MessageBoxRequest request);
  bool NewerLook() const;
  void Beep();

  // InputSink: any thread, never takes the runtime lock.
  void Push(InputMessage message) override;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// The wait cursor for the life of a scope (nothing without an engine).
class BusyCursor {
 public:
  BusyCursor();
  ~BusyCursor();
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

 private:
  WindowEngine* engine_;
};

// The program's view of the current engine (raise run-time error 537 when there is none).
bool AcceptNext(int resume);
int CurrentEvent();
int CurrentField();
int32_t CurrentKeycode();
int FocusField();
void PostEvent(int code, int control = 0, int thread = 0, bool front = false);
int START(ThreadProcedure procedure, int32_t stackSize = 0,
          std::vector<std::string> parameters = {});

}  // namespace mivo
