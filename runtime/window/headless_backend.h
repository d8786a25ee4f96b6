// A display backend without a display, for tests and batch runs.
//
// It keeps what each window shows and lets a caller act as the person at the screen: type,
// press keys, click controls and menu items, pick list rows, drag a list's thumb, resize or
// close a window and answer message boxes (now, or by scripted answers queued in advance).
// Every method may be called from any thread; actions reach the engine as queued input.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/window/display_backend.h"

namespace mivo {

class HeadlessBackend : public DisplayBackend {
 public:
  struct ShownWindow {
    WindowSpec spec;
    std::string title;
    WindowHandle frame = 0;
    std::map<int32_t, ControlView> controls;
    std::map<int32_t, std::pair<bool, bool>> menuItems;  // enabled, checked
    int32_t focus = 0;
    bool open = true;
    WindowPlacementView placement;   // as the program last placed it
    int32_t minWidth = 0;
    int32_t minHeight = 0;
    int32_t maxWidth = 0;
    int32_t maxHeight = 0;
    std::map<int32_t, Rect> placedControls;  // controls moved by the program
    int placeBatches = 0;                    // PlaceControls calls
    ToolboxView toolbox;
    std::map<int32_t, std::string> statusTexts;  // status bar zone (1-based) -> text
  };

  // DisplayBackend.
  void Attach(InputSink* sink) override;
  bool CreateWindow(WindowHandle window, const WindowSpec& spec, WindowHandle frame,
                    const std::vector<ControlView>& controls) override;
  void DestroyWindow(WindowHandle window) override;
  void SetTitle(WindowHandle window, std::string title) override;
  void UpdateControl(WindowHandle window, ControlView control) override;
  void SetFocus(WindowHandle window, int32_t control) override;
  void BringToTop(WindowHandle window) override;
  void SetMenuItem(WindowHandle window, int32_t item, bool enabled, bool checked) override;
  void ShowMessage(MessageBoxRequest request) override;
  void Beep() override;
  void SetBusyCursor(bool busy) override;
  void PlaceWindow(WindowHandle window, WindowPlacementView placement) override;
  void SetSizeLimits(WindowHandle window, int32_t minWidth, int32_t minHeight, int32_t maxWidth,
                     int32_t maxHeight) override;
  void PlaceControls(WindowHandle window, std::vector<ControlPlace> places) override;
  bool ShowPopup(PopupRequest request) override;
  void ShowToolbox(ToolboxView toolbox) override;
  void AddControl(WindowHandle window, ControlSpec spec, ControlView control) override;
  void RemoveControl(WindowHandle window, int32_t control) override;
  void SetStatusText(WindowHandle window, int32_t zone, std::string text) override;

  // The person's actions.
  void PressKey(WindowHandle window, int32_t keyCode, uint16_t keyState = 0);
  void Type(WindowHandle window, int32_t control, const std::string& text);
  void Click(WindowHandle window, int32_t control, int32_t mouseKey = 1, int32_t x = 0,
             int32_t y = 0);
  void MouseUp(WindowHandle window, int32_t control, int32_t x, int32_t y);
  void ChooseRow(WindowHandle window, int32_t control, int32_t row);
  void Scroll(WindowHandle window, int32_t control, int32_t scrollCode, int32_t position = 0);
  // Drags the thumb through the given positions and lets it go at the last one.
  void DragThumb(WindowHandle window, int32_t control, const std::vector<int32_t>& positions);
  void ChooseMenu(WindowHandle window, int32_t item);
  void Resize(WindowHandle window, int32_t width, int32_t height);
  void RequestClose(WindowHandle window);
  void Activate(WindowHandle window);
  void ChooseTab(WindowHandle window, int32_t sheet, int32_t tab);
  void Move(WindowHandle window, int32_t x, int32_t y);
  void Maximize(WindowHandle window);
  void Iconize(WindowHandle window);
  void Restore(WindowHandle window);
  // Drags the edges of a list's columns to the given widths (dialog units).
  void ResizeColumns(WindowHandle window, int32_t list, const std::vector<int32_t>& widths);
  // Presses the toolbox button of `window` that shows `text`; false when there is none.
  bool PressToolbox(WindowHandle window, const std::string& text);

  // Popup menus: scripted answers (entry numbers, 0 = none) are used oldest first.
  void ScriptPopupAnswers(std::vector<int32_t> answers);
  std::vector<PopupRequest> Popups() const;  // every popup shown so far
  // The busy cursor: how often it was set, and whether it is on now.
  int BusyCursorCount() const;
  bool BusyCursor() const;

  // Message boxes: scripted answers are used, oldest first, by the boxes shown later;
  // a scripted 0 closes the box without a button.
  void ScriptAnswers(std::vector<int32_t> answers);
  // Waits for a box that has not been answered yet and answers it.
  MessageBoxRequest AnswerNextBox(int32_t value);
  std::vector<MessageBoxRequest> Boxes() const;  // every box shown so far

  // What the screen shows.
  bool IsShown(WindowHandle window) const;
  std::vector<WindowHandle> OpenWindows() const;
  ShownWindow Window(WindowHandle window) const;
  ControlView Control(WindowHandle window, int32_t control) const;
  int32_t Focus(WindowHandle window) const;
  int BeepCount() const;
  // How many windows have been created in all, and a wait until `count` have been.
  size_t WindowsCreated() const;
  void WaitForWindowsCreated(size_t count) const;
  // Makes the next CreateWindow fail.
  void FailNextCreate();

 private:
  void Send(InputMessage message);

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  InputSink* sink_ = nullptr;
  std::map<WindowHandle, ShownWindow> windows_;
  size_t created_ = 0;
  std::vector<MessageBoxRequest> boxes_;
  std::deque<MessageBoxRequest> unanswered_;
  std::deque<int32_t> scripted_;
  int beeps_ = 0;
  std::vector<PopupRequest> popups_;
  std::deque<int32_t> scriptedPopups_;
  int busyCount_ = 0;
  bool busy_ = false;
  bool failNextCreate_ = false;
};

}  // namespace mivo
