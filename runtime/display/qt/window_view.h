// One engine window on the desktop: an application frame (main window with its MDI area,
// menu bar, status bar and tool bar), an MDI child, or a window of its own. It shows the
// engine's state for the window and turns the person's input into InputMessages: keys, mouse
// clicks, typed text, row choices, scroll requests, menu choices, moves, sizes, state
// changes, activation and close requests. Closing is the engine's decision: a close request
// goes to the engine, and the window goes only when the engine destroys it. GUI thread only.
#pragma once

#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "runtime/display/qt/control_widgets.h"
#include "runtime/display/qt/dialog_units.h"
#include "runtime/display/qt/menu_builder.h"
#include "runtime/window/display_backend.h"

class QStatusBar;

namespace mivo::qt {
class ToolboxWindow;
}  // namespace mivo::qt

namespace mivo::qt {

class WindowView : public QObject {
 public:
  // `frame` is the application frame's view for an MDI child, otherwise null.
  WindowView(WindowHandle handle, WindowSpec spec, InputSink* sink, WindowView* frame);
  ~WindowView() override;

  // Builds and shows the window; false when it cannot be shown.
  bool Open(const std::vector<ControlView>& controls);
  // The engine closed the window.
  void Destroy();

  void SetTitle(const std::string& title);
  void UpdateControl(const ControlView& view);
  // A control the program made after the window opened (shown above the others), and its
  // removal.
  void AddControl(const ControlSpec& spec, const ControlView& view);
  void RemoveControl(int32_t number);
  void SetFocus(int32_t control);
  void BringToTop();
  void SetMenuItem(int32_t item, bool enabled, bool checked);
  void ShowStatus(const QString& text);
  // The text of a status bar zone (1-based; zone 1 shows messages).
  void SetStatusText(int32_t zone, const QString& text);
  // Position and size in dialog units (the size is the client area's), or a state.
  void Place(const WindowPlacementView& placement);
  void SetSizeLimits(int32_t minWidth, int32_t minHeight, int32_t maxWidth, int32_t maxHeight);
  // Moves and sizes controls together, painted once when all have moved.
  void PlaceControls(const std::vector<ControlPlace>& places);
  // Shows the popup menu; `answer` gets the request id and the chosen entry (0 = none).
  void ShowPopup(const PopupRequest& request, std::function<void(uint64_t, int32_t)> answer);
  void ShowToolbox(const ToolboxView& toolbox);
  ToolboxWindow* Toolbox() const;

  WindowHandle Handle() const { return handle_; }
  const WindowSpec& Spec() const { return spec_; }
  bool IsFrame() const;
  QWidget* TopWidget() const;      // the widget that has the title (sub-window for MDI)
  QWidget* Client() const { return client_; }
  QMdiArea* MdiArea() const { return mdiArea_; }
  QMainWindow* MainWindow() const { return mainWindow_; }
  QMenuBar* MenuBar() const { return menuBar_; }
  QStatusBar* StatusBar() const;
  const ShownControl* Control(int32_t number) const;
  QWidget* ControlWidget(int32_t number) const;
  QString Title() const;
  int32_t FocusControl() const;  // the control whose widget has the focus, 0 = none
  const DialogUnits& Units() const { return units_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls(QWidget* parent, const std::vector<ControlView>& controls);
  void BuildFrame();
  void AddStatusZones(QStatusBar* status);
  void WatchTree(QWidget* widget);
  void PlaceAndShow();
  void ArrangeTabs(int32_t sheet);
  void MenuChosen(int32_t item);
  // An MDI child's menus stand in the frame's menu bar while the child is active.
  void MergeMenus(bool active);
  // The size reported to the engine: the client area's for a window, the whole frame's.
  QSize MeasuredSize() const;
  void DoStandardAction(int action, int32_t control);
  bool HandleKey(QObject* watched, QEvent* event);
  bool HandleMouse(QObject* watched, QEvent* event);
  void HandleTopEvent(QEvent* event);
  int32_t ControlOf(QObject* object) const;
  void Push(InputMessage message);
  InputMessage Message(InputKind kind, int32_t control = 0) const;

  WindowHandle handle_;
  WindowSpec spec_;
  InputSink* sink_;
  QPointer<WindowView> frame_;
  DialogUnits units_;
  QPointer<QWidget> container_;    // the window's own widget (inside the sub-window for MDI)
  QPointer<QWidget> client_;       // the area the controls are placed in
  QPointer<QMdiSubWindow> subWindow_;
  QPointer<QMainWindow> mainWindow_;
  QPointer<QStatusBar> ownStatusBar_;  // the status bar of a window that is no frame
  QPointer<QMdiArea> mdiArea_;
  QPointer<QMenuBar> menuBar_;
  MenuActions menuActions_;
  std::map<int32_t, std::unique_ptr<ShownControl>> controls_;
  std::map<int32_t, int32_t> tabOfControl_;  // control -> the tab it sits on
  bool open_ = false;
  bool closing_ = false;
  QSize lastSize_;
  QPoint lastPosition_;
  Qt::WindowStates lastState_;
  QPointer<ToolboxWindow> toolbox_;
  std::vector<QPointer<QAction>> mergedMenus_;  // this child's menus shown in the frame's bar
};

}  // namespace mivo::qt
