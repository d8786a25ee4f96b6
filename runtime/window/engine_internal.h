// The window engine's private parts, shared by its sources and by nothing else:
// the state of threads, windows and controls, the queued messages, and WindowEngine::Impl,
// whose work is split by what it does:
//   engine.cpp           the public face: construction, the clock, message boxes
//   engine_windows.cpp   windows and controls: opening, closing, posting, control state
//   engine_loop.cpp      the event step, timers and AcceptNext
//   engine_input.cpp     the person's input turned into events
//   engine_threads.cpp   thread slots and START
#pragma once

#include <pthread.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <semaphore>
#include <unordered_map>

#include "runtime/window/engine.h"

namespace mivo {
namespace engine_internal {

extern std::atomic<WindowEngine*> g_engine;
extern thread_local int t_slot;  // the calling thread's slot in the current engine

// Floor for the native stack: our own code needs more than the program's nominal minimum.
constexpr size_t kNativeStackFloor = size_t{8} << 20;

inline bool IsInputKind(ControlKind kind) {
  return kind == ControlKind::Entry || kind == ControlKind::Spin || kind == ControlKind::Text;
}
inline bool IsFocusable(ControlKind kind) {
  return IsInputKind(kind) || kind == ControlKind::Button || kind == ControlKind::List ||
         kind == ControlKind::Sheet;
}
inline bool IsReportBand(ControlKind kind) {
  return kind == ControlKind::ReportHeader || kind == ControlKind::ReportFooter ||
         kind == ControlKind::ReportDetail;
}

struct ControlState {
  ControlSpec spec;
  std::string text;
  bool enabled = true;
  bool visible = true;
  bool modified = false;       // the person changed the screen text since it was displayed
  bool takesEvents = true;
  bool mouseEvents = false;
  bool completionMarked = false;
  std::function<bool()> completionCheck;
  ControlBinding binding;
  std::vector<std::string> rows;
  int32_t selectedRow = 0;
  int32_t thumb = 0;
  std::map<int, int32_t> alerts;  // slot -> key code
  bool checked = false;           // menu items
  bool scrollBar = true;          // lists: the vertical scroll bar is shown
  std::vector<int32_t> columnWidths;  // lists: widths in dialog units; none = designed
  bool created = false;           // made by CreateControl after the window opened
  bool concealed = false;         // entries: shown masked
  uint32_t concealedColumns = 0;  // lists: columns shown masked
  bool secret = false;            // entries: the text is a secret
  int32_t contentWidth = 0;       // images: the drawn size; 0 = the control's
  int32_t contentHeight = 0;
  int32_t fillColour = -1;        // boxes: colours, -1 = designed
  int32_t borderColour = -1;
};

// A program handler run when its event becomes current (before the program sees it).
struct EventHandler {
  int code = 0;
  const void* owner = nullptr;
  std::function<void()> run;
};

struct WindowState {
  WindowHandle handle = 0;
  int slot = 0;
  WindowSpec spec;
  std::map<int, std::string> statusTexts;  // status bar zone (1-based) -> text
  int32_t shownWidth = 0;                  // the size the display last reported, also when
  int32_t shownHeight = 0;                 // maximised (0 = not reported yet)
  std::map<int, ControlState> controls;  // by number; menu items negative
  bool alive = false;                    // the shown window exists
  bool hasCurrent = false;
  EventRecord current;
  int focus = 0;                         // the program's focus: moved when Selected completes
  // The control the person is in: moved in input order by the clicks and keys that move the
  // focus, so the keys typed behind them act on it before the program has taken Selected.
  int inputFocus = 0;
  int selecting = 0;                     // the control focus is moving to
  std::deque<EventRecord> pending;
  bool acceptAll = false;
  int acceptAllLast = 0;
  int closing = 0;                       // 0 open, 1 waiting for MDI children, 2 closing
  std::vector<WindowHandle> children;
  WindowHandle frame = 0;
  WindowHandle waitingChild = 0;
  bool loopActive = false;
  bool loopEnded = false;                // a break or OpenFailed ended the loop
  bool closeAfterLoop = false;           // OpenFailed: the window goes when its loop ends
  bool suspended = false;
  int32_t timer = 0;
  int64_t nextTimer = 0;
  std::map<int, int32_t> alerts;
  const void* owner = nullptr;
  int32_t mouseX = 0;
  int32_t mouseY = 0;
  std::function<void()> idle;
  WindowPlacementView placement;         // position, size and state as last shown
  std::map<int, int32_t> selectedTabs;   // sheet -> tab (1-based)
  std::vector<EventHandler> handlers;
};

struct QueuedMessage {
  enum class Kind { EventRecord, Wake, BringToTop, ThreadStart, Input } kind = Kind::Wake;
  EventRecord record;
  InputMessage input;
};

struct Slot {
  // Guarded by the queue mutex.
  bool used = false;
  bool ended = true;
  bool hasNative = false;
  pthread_t native{};
  std::deque<QueuedMessage> inbox;
  // Guarded by the runtime lock.
  int32_t keyCode = 0;
  uint16_t keyState = 0;
  int32_t stackSize = 0;
  std::vector<WindowHandle> windows;  // opened in this order; the last is the top window
  ThreadProcedure procedure;
  std::vector<std::string> parameters;
};

}  // namespace engine_internal

using namespace engine_internal;  // NOLINT: a private header of the engine's own sources

struct WindowEngine::Impl {
  WindowEngine& self;
  DisplayBackend& backend;
  Options options;
  RuntimeLock lock;

  // Queue side: inboxes, thread slots' occupancy, routing of input, message box answers.
  mutable std::mutex queueMutex;
  std::condition_variable queueChanged;
  std::array<Slot, MaxThreads> slots;
  std::unordered_map<WindowHandle, int> routing;
  std::map<uint64_t, int32_t> answers;
  int64_t virtualNow = 0;
  uint64_t clockGeneration = 0;

  // Runtime-lock side.
  std::map<WindowHandle, std::unique_ptr<WindowState>> windows;
  WindowHandle nextHandle = 1;
  WindowHandle appFrame = 0;
  int activeSlot = -1;
  int lastStepActiveSlot = -1;
  int lastEventSlot = -1;
  uint64_t nextBoxId = 1;
  int busyDepth = 0;  // requests for the wait cursor not yet ended
  StartState startState = StartState::Normal;
  ListNavigation listNavigation = &DefaultListNavigation;
  std::chrono::steady_clock::time_point epoch = std::chrono::steady_clock::now();

  Impl(WindowEngine& engine, DisplayBackend& display, Options opts)
      : self(engine), backend(display), options(opts) {}

  // --- lookups (engine_internal.h) ---------------------------------------------------------
  int CurrentSlot() const { return t_slot; }
  WindowState* Find(WindowHandle handle) const {
    auto it = windows.find(handle);
    return it == windows.end() ? nullptr : it->second.get();
  }
  WindowState* Top(int slot) const {
    if (slot < 0 || slot >= MaxThreads) return nullptr;
    const auto& list = slots[slot].windows;
    return list.empty() ? nullptr : Find(list.back());
  }
  WindowState* CallerTop() const { return Top(CurrentSlot()); }
  ControlState* FindControl(WindowState* w, int number) const {
    if (w == nullptr) return nullptr;
    auto it = w->controls.find(number);
    return it == w->controls.end() ? nullptr : &it->second;
  }
  ControlState* CallerControl(int number) const { return FindControl(CallerTop(), number); }

  // --- the clock (engine.cpp) --------------------------------------------------------------
  int64_t Now() const;

  // --- windows, controls and posting (engine_windows.cpp) ---------------------------------
  void Enqueue(int slot, QueuedMessage message);
  void Wake(int slot) { Enqueue(slot, QueuedMessage{}); }
  ControlView View(const ControlState& c) const;
  void Show(WindowState* w, const ControlState& c);
  EventRecord MakeRecord(WindowState* w, int code, int control) const;
  void PostTo(WindowState* w, int code, int control, bool front);
  void SelectControl(WindowState* w, int control);
  WindowHandle Open(const WindowSpec& spec);
  void StartTimer(WindowState* w, int32_t hundredths);
  // Removes a window: its pending events go with it; an application frame's children lose
  // their shown windows, so their loops end.
  void Destroy(WindowState* w);

  // --- the event step and the loop (engine_loop.cpp) --------------------------------------
  enum class StepResult { None, Ready, Ended };
  ControlState* NextMarked(WindowState* w, int after);
  static bool CompletionHolds(const ControlState& c);
  void NoteThreadSwitch(WindowState* w, int code);
  StepResult EventStep(WindowState* w);
  // The outcome of the event being handled: its default action, or none when cycled.
  void Complete(WindowState* w, int resume);
  void Dispatch(const QueuedMessage& message);
  // Posts the timer events that are due for the thread's windows; returns the next due time.
  int64_t RunTimers(int slot);
  // Takes the thread's next queued message, waiting without the runtime lock when none is
  // there. Returns false when the wait was ended by the clock (timers to look at).
  bool NextMessage(int slot, int64_t deadline, QueuedMessage* out);
  bool TakeQueued(int slot, QueuedMessage* out);
  bool AcceptNext(int resume);
  void RunHandlers(WindowState* w, int code);

  // --- input (engine_input.cpp) -----------------------------------------------------------
  bool Alerted(const std::map<int, int32_t>& alerts, int32_t key);
  // An alerted key becomes AlertKey for the control (control alerts) or the window.
  bool TakeAlert(WindowState* w, ControlState* c, int32_t key);
  void AcceptIfModified(WindowState* w, ControlState* c);
  // The person moves the focus to `control`: a changed input control it leaves is accepted,
  // keys from now on act on `control`, and the program gets Selected for it. `show` moves the
  // screen's focus too (for moves the display does not make itself).
  void MoveInputFocus(WindowState* w, int control, bool show);
  int NextFocusable(WindowState* w, int from, bool backwards);
  void MoveListHighlight(WindowState* w, ControlState* c, int32_t key);
  // Keys act on the control the person is in.
  void HandleKey(WindowState* w, int32_t key);
  void HandleInput(const InputMessage& in);

  // --- threads (engine_threads.cpp) -------------------------------------------------------
  struct StartContext {
    Impl* impl;
    int slot;
    std::binary_semaphore tookOver{0};
  };
  static void* ThreadMain(void* argument);
  void EndThread(int slot);
  int Start(ThreadProcedure procedure, int32_t stackSize, std::vector<std::string> parameters);
};

}  // namespace mivo
