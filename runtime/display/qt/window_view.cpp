// One window on the desktop and the input it gives the engine.
#include "runtime/display/qt/window_view.h"

#include <QApplication>
#include <QBoxLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QMouseEvent>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>

#include "runtime/display/qt/image_resources.h"
#include "runtime/display/qt/key_map.h"
#include "runtime/display/qt/list_control.h"
#include "runtime/display/qt/popup_menu.h"
#include "runtime/display/qt/standard_actions.h"
#include "runtime/display/qt/toolbox_window.h"
#include "runtime/window/description.h"
#include "runtime/window/key_codes.h"
#include "runtime/window/listbox_keys.h"

namespace mivo::qt {

namespace {

namespace dwa = desc::window_attr;
namespace dca = desc::control_attr;

// DisplayActionOf maps this number to None, so DoStandardAction tests for it before the switch.
constexpr int kCloseAction = 1;  // desc::StandardAction::Close

// In a list these keys are kept from the widget by HandleKey; the engine moves the selection.
bool IsListNavigationKey(int32_t base) {
  return base == key::Up || base == key::Down || base == key::PageUp || base == key::PageDown ||
         base == key::Home || base == key::End;
}

// DefaultCoordinate marks a coordinate the description leaves to the desktop.
bool Given(int32_t coordinate) { return coordinate != DefaultCoordinate; }

}  // namespace

// units_ converts between description units and pixels for the window's font; every size and
// position in specs and messages goes through it.
WindowView::WindowView(WindowHandle handle, WindowSpec spec, InputSink* sink, WindowView* frame)
    : handle_(handle), spec_(std::move(spec)), sink_(sink), frame_(frame),
      units_(DesktopFont(spec_.font)) {}

// closing_ is set first so eventFilter ignores the events the deletion sends. The sub-window holds
// container_, so deleting it deletes both; container_ is deleted on its own only when there is no
// sub-window.
WindowView::~WindowView() {
  closing_ = true;
  if (subWindow_ != nullptr) delete subWindow_.data();
  else if (container_ != nullptr) delete container_.data();
}

// The window with the Application attribute is the frame: a main window whose MDI area holds the
// MDI children.
bool WindowView::IsFrame() const { return (spec_.attributes & window_attr::Application) != 0; }

// For an MDI child the desktop moves and sizes the sub-window; every other window is its
// container, which for the frame is the main window.
QWidget* WindowView::TopWidget() const {
  if (subWindow_ != nullptr) return subWindow_;
  return container_;
}

// An MDI child without a status bar writes to its frame's; nullptr when there is neither.
QStatusBar* WindowView::StatusBar() const {
  if (mainWindow_ != nullptr) return mainWindow_->statusBar();
  if (ownStatusBar_ != nullptr) return ownStatusBar_;
  if (frame_ != nullptr && frame_->MainWindow() != nullptr) return frame_->MainWindow()->statusBar();
  return nullptr;
}

const ShownControl* WindowView::Control(int32_t number) const {
  auto it = controls_.find(number);
  return it == controls_.end() ? nullptr : it->second.get();
}

QWidget* WindowView::ControlWidget(int32_t number) const {
  const ShownControl* c = Control(number);
  return c == nullptr ? nullptr : c->widget.data();
}

QString WindowView::Title() const {
  QWidget* top = TopWidget();
  return top == nullptr ? QString() : top->windowTitle();
}

// 0 when nothing has the focus or the focus is outside this window's controls.
int32_t WindowView::FocusControl() const {
  QWidget* focus = QApplication::focusWidget();
  return focus == nullptr ? 0 : ControlOf(focus);
}

// Every message carries this window's handle; callers fill in the fields their kind needs.
InputMessage WindowView::Message(InputKind kind, int32_t control) const {
  InputMessage m;
  m.kind = kind;
  m.window = handle_;
  m.control = control;
  return m;
}

// Without a sink the message is dropped.
void WindowView::Push(InputMessage message) {
  if (sink_ != nullptr) sink_->Push(std::move(message));
}

// --- building ---------------------------------------------------------------------------

bool WindowView::Open(const std::vector<ControlView>& controls) {
  // The font goes on the top widget at the end, once every control exists, so the controls inherit
  // it.
  const QFont font = DesktopFont(spec_.font);
  const bool mdiChild = (spec_.attributes & window_attr::Mdi) != 0;
  if (IsFrame()) {
    BuildFrame();
  } else {
    // An MDI child cannot be built without its frame's MDI area; Open then fails and builds
    // nothing.
    if (mdiChild && (frame_ == nullptr || frame_->MdiArea() == nullptr)) return false;
    // Flags for a top-level window; an MDI child gets its own flags on the sub-window further on.
    Qt::WindowFlags flags = Qt::Window;
    if (!mdiChild) {
      if (spec_.descriptionAttributes & dwa::kNoFrame) {
        flags |= Qt::FramelessWindowHint;
      } else {
        // CustomizeWindowHint drops the default decorations, so only the title, the close box and
        // any requested boxes appear.
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
        if (spec_.descriptionAttributes & dwa::kMaximizeBox) flags |= Qt::WindowMaximizeButtonHint;
        if (spec_.descriptionAttributes & dwa::kMinimizeBox) flags |= Qt::WindowMinimizeButtonHint;
      }
    }
    // An MDI child's container is a plain widget that the sub-window wraps; every other window's
    // container is its own top-level window.
    container_ = new QWidget(nullptr, mdiChild ? Qt::Widget : flags);
    auto* layout = new QVBoxLayout(container_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (!spec_.menu.empty()) {
      menuBar_ = new QMenuBar(container_);
      // A chosen item comes back through MenuChosen with its number.
      menuActions_ = BuildMenuBar(menuBar_, spec_.menu, [this](int32_t item) { MenuChosen(item); });
      layout->setMenuBar(menuBar_);
    }
    client_ = new QWidget(container_);
    // Stretch 1 gives the client area all the height left between the menu bar and the status bar.
    layout->addWidget(client_, 1);
    // MDI children never get a status bar; StatusBar() sends their text to the frame's.
    if (!mdiChild && !spec_.statusZones.empty()) {
      ownStatusBar_ = new QStatusBar(container_);
      ownStatusBar_->setSizeGripEnabled(false);
      ownStatusBar_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
      AddStatusZones(ownStatusBar_);
      layout->addWidget(ownStatusBar_);
    }
    if (mdiChild) {
      // addSubWindow wraps container_ in a new sub-window that belongs to the area.
      subWindow_ = frame_->MdiArea()->addSubWindow(container_);
      Qt::WindowFlags subFlags = Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
      if (spec_.descriptionAttributes & dwa::kMaximizeBox) subFlags |= Qt::WindowMaximizeButtonHint;
      if (spec_.descriptionAttributes & dwa::kMinimizeBox) subFlags |= Qt::WindowMinimizeButtonHint;
      subWindow_->setWindowFlags(subFlags);
      const QPixmap icon = ResourcePixmap(spec_.icon);
      if (!icon.isNull()) subWindow_->setWindowIcon(QIcon(icon));
      // Each child listens to the whole area: the child becoming active merges its menus into the
      // frame's bar, and every other child takes its own back. Activated is sent only once open_
      // is set, so activation during opening is not reported.
      connect(frame_->MdiArea(), &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* active) {
        MergeMenus(active != nullptr && active == subWindow_);
        if (open_ && active != nullptr && active == subWindow_) Push(Message(InputKind::Activated));
      });
    } else if (spec_.attributes & window_attr::Modal) {
      // While shown it blocks input to every other window of the program.
      container_->setWindowModality(Qt::ApplicationModal);
    }
    BuildControls(client_, controls);
    // The program's window size excludes the menu and status bars, so client_'s resize events are
    // what eventFilter reports as Resized.
    client_->installEventFilter(this);  // its size is the window's size for the program
  }
  QWidget* top = TopWidget();
  top->setFont(font);
  top->setWindowTitle(QString::fromStdString(spec_.title));
  // Closing must not delete the widgets: eventFilter turns a close into CloseRequested, and the
  // widgets go only in the destructor.
  top->setAttribute(Qt::WA_DeleteOnClose, false);
  top->installEventFilter(this);
  PlaceAndShow();
  return true;
}

void WindowView::BuildFrame() {
  // The frame's container is the main window itself, with the MDI area as its central widget.
  mainWindow_ = new QMainWindow();
  container_ = mainWindow_;
  mdiArea_ = new QMdiArea(mainWindow_);
  mdiArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  mdiArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  mainWindow_->setCentralWidget(mdiArea_);
  const QPixmap icon = ResourcePixmap(spec_.icon);
  if (!icon.isNull()) mainWindow_->setWindowIcon(QIcon(icon));
  // The frame's menu bar is the one the MDI children merge their menus into.
  menuActions_ = BuildMenuBar(mainWindow_->menuBar(), spec_.menu,
                              [this](int32_t item) { MenuChosen(item); });
  menuBar_ = mainWindow_->menuBar();

  AddStatusZones(mainWindow_->statusBar());

  // A full-size image is the MDI area's background; other controls go on the tool bar.
  std::vector<ControlView> toolControls;
  for (const ControlSpec& c : spec_.controls) {
    if (c.kind == ControlKind::Image && (c.descriptionAttributes & dca::kFull)) {
      const QPixmap picture = ResourcePixmap(c.icon);
      // A pixmap brush tiles the picture across the area.
      if (!picture.isNull()) mdiArea_->setBackground(QBrush(picture));
      continue;
    }
    // These views carry only number, kind and text; BuildControls takes everything else from
    // spec_.controls.
    toolControls.push_back(ControlView{c.number, c.kind, c.text});
  }
  client_ = new QWidget(mainWindow_);
  client_->setObjectName(QStringLiteral("toolBarClient"));
  if (!toolControls.empty()) {
    auto* toolBar = mainWindow_->addToolBar(QStringLiteral("Tools"));
    toolBar->setMovable(false);
    toolBar->addWidget(client_);
    BuildControls(client_, toolControls);  // only the controls listed: not the background
    // Controls sit at fixed positions, so the client's height is set from the lowest bottom edge
    // among them. QRect::bottom() is the last row, hence the + 1.
    int bottom = 0;
    for (const auto& [n, c] : controls_) {
      if (c->widget != nullptr) bottom = std::max(bottom, c->widget->geometry().bottom() + 1);
    }
    client_->setMinimumHeight(bottom);
  } else {
    // With nothing for a tool bar, none is added and the client is kept but hidden.
    client_->hide();
  }
}

// Status bar zones: the first zone takes the messages, the others are fixed widths.
void WindowView::AddStatusZones(QStatusBar* status) {
  // Index 0 is the bar's message area, so zones start at 1. Each later zone is a label named with
  // its one-based number, so index 1 becomes "statusZone2", the name SetStatusText looks up. A
  // width of 0 or less gives stretch 1, and such zones share the space left.
  for (size_t i = 1; i < spec_.statusZones.size(); ++i) {
    auto* zone = new QLabel(status);
    zone->setObjectName(QStringLiteral("statusZone%1").arg(i + 1));
    const int32_t width = spec_.statusZones[i];
    if (width > 0) zone->setFixedWidth(units_.ToPixelsX(width));
    status->addPermanentWidget(zone, width > 0 ? 0 : 1);
  }
}

// Zone 1 is the temporary message; a zone number with no label, or a window with no status bar,
// changes nothing.
void WindowView::SetStatusText(int32_t zone, const QString& text) {
  QStatusBar* status = StatusBar();
  if (status == nullptr) return;
  if (zone == 1) {
    ShowStatus(text);
    return;
  }
  if (auto* label = status->findChild<QLabel*>(QStringLiteral("statusZone%1").arg(zone))) label->setText(text);
}

// Controls are built in spec_.controls order, either just those listed in `controls` or, when it
// is empty, every control. Each starts from its listed view, or from one made of its spec's
// number, kind and text.
void WindowView::BuildControls(QWidget* parent, const std::vector<ControlView>& controls) {
  ControlInput input;
  // Each callback holds a QPointer, so input that arrives after this view is gone is dropped.
  QPointer<WindowView> self(this);
  input.textEdited = [self](int32_t control, const QString& text) {
    if (self == nullptr) return;
    InputMessage m = self->Message(InputKind::TextEdited, control);
    m.text = text.toStdString();
    self->Push(std::move(m));
  };
  input.clicked = [self](int32_t control, int32_t mouseKey) {
    if (self == nullptr) return;
    const ShownControl* c = self->Control(control);
    // A left click on a control with a standard action runs that action here and is not sent as a
    // Click.
    if (c != nullptr && c->spec.standardAction != 0 && mouseKey == key::MouseLeft) {
      self->DoStandardAction(c->spec.standardAction, control);
      return;
    }
    InputMessage m = self->Message(InputKind::Click, control);
    m.key = mouseKey;
    self->Push(std::move(m));
  };
  input.rowChosen = [self](int32_t control, int32_t row) {
    if (self == nullptr) return;
    InputMessage m = self->Message(InputKind::RowChosen, control);
    m.value = row;
    self->Push(std::move(m));
  };
  input.scroll = [self](int32_t control, int32_t code, int32_t position) {
    if (self == nullptr) return;
    InputMessage m = self->Message(InputKind::Scroll, control);
    m.value = code;
    m.position = position;
    self->Push(std::move(m));
  };
  input.tabChanged = [self](int32_t sheet) {
    if (self == nullptr) return;
    self->ArrangeTabs(sheet);
    // The person chose another tab: the program hears of it.
    const ShownControl* c = self->Control(sheet);
    if (self->open_ && c != nullptr && c->widget != nullptr) {
      InputMessage m = self->Message(InputKind::TabChosen, sheet);
      // Tabs are numbered from 1 for the program: the first tab is 1.
      m.value = static_cast<QTabWidget*>(c->widget.data())->currentIndex() + 1;
      self->Push(std::move(m));
    }
  };
  input.columnsResized = [self](int32_t list, std::vector<int32_t> widths) {
    if (self == nullptr) return;
    InputMessage m = self->Message(InputKind::ColumnsResized, list);
    // The widths go as one comma-separated text, e.g. {40, 120, 60} becomes "40,120,60".
    for (size_t i = 0; i < widths.size(); ++i) m.text += (i == 0 ? "" : ",") + std::to_string(widths[i]);
    self->Push(std::move(m));
  };

  // The pointers point into `controls` and spec_.controls, and neither changes while this runs.
  std::map<int32_t, const ControlView*> views;
  for (const ControlView& v : controls) views[v.number] = &v;
  std::map<int32_t, const ControlSpec*> specs;
  for (const ControlSpec& c : spec_.controls) specs[c.number] = &c;

  for (const ControlSpec& spec : spec_.controls) {
    // A non-empty list limits building to the controls it names.
    if (views.count(spec.number) == 0 && !controls.empty()) continue;
    // Accessible name: a caption of its own, else the prompt in front of it, else its label.
    QString name = WithoutMnemonic(QString::fromStdString(spec.text));
    const bool valueControl = spec.kind == ControlKind::Entry || spec.kind == ControlKind::Spin ||
                              spec.kind == ControlKind::List || spec.kind == ControlKind::Text;
    if (valueControl || name.isEmpty()) {
      // Only the control numbered just before counts as the prompt, e.g. entry 12 takes its name
      // from prompt 11.
      auto before = specs.find(spec.number - 1);
      if (before != specs.end() && before->second->kind == ControlKind::Prompt) {
        name = WithoutMnemonic(QString::fromStdString(before->second->text));
      } else if (valueControl || name.isEmpty()) {
        QString label = QString::fromStdString(spec.label);
        // A leading '?' is dropped from the label before it becomes the name.
        if (label.startsWith(u'?')) label.remove(0, 1);
        name = label;
      }
    }
    auto shown = std::make_unique<ShownControl>();
    shown->spec = spec;
    CreateControlWidget(*shown, units_, parent, input, name);
    // Nested in a tab: the tab it sits on (for groups inside tabs, the group's tab).
    if (spec.parent != 0) {
      auto parentSpec = specs.find(spec.parent);
      if (parentSpec != specs.end()) {
        if (parentSpec->second->kind == ControlKind::Tab) {
          // A group's tab is known only when the group came earlier in spec_.controls; a control
          // listed before its parent gets no tab.
          tabOfControl_[spec.number] = spec.parent;
        } else if (tabOfControl_.count(spec.parent) != 0) {
          tabOfControl_[spec.number] = tabOfControl_[spec.parent];
        }
      }
    }
    // A tab joins its sheet only when the sheet was built earlier; addTab moves the tab's widget
    // into the tab widget.
    if (spec.kind == ControlKind::Tab) {
      auto sheet = controls_.find(spec.parent);
      if (sheet != controls_.end() && sheet->second->spec.kind == ControlKind::Sheet) {
        static_cast<QTabWidget*>(sheet->second->widget.data())
            ->addTab(shown->widget, QString::fromStdString(spec.text));
      }
    }
    // Filters go on the widget and every child it has now, so keys and mouse presses on inner
    // parts reach this view too.
    WatchTree(shown->widget);
    auto view = views.find(spec.number);
    ControlView initial = view != views.end() ? *view->second
                                              : ControlView{spec.number, spec.kind, spec.text};
    const int32_t number = spec.number;
    controls_[number] = std::move(shown);
    ApplyControlView(*controls_[number], initial);
  }

  // Prompts hand their mnemonic to the next control that takes the focus; the tab order is
  // the control order.
  QWidget* previous = nullptr;
  // controls_ is ordered by number, so buddies and tab order follow control numbers, not the order
  // in the spec.
  for (auto& [number, c] : controls_) {
    if (c->widget == nullptr) continue;
    if (c->spec.kind == ControlKind::Prompt) {
      // The buddy is the first higher-numbered control that takes focus and has a widget; controls
      // in between are skipped.
      for (auto next = controls_.upper_bound(number); next != controls_.end(); ++next) {
        if (TakesFocus(next->second->spec.kind) && next->second->widget != nullptr) {
          static_cast<QLabel*>(c->widget.data())->setBuddy(next->second->widget);
          break;
        }
      }
    }
    if (TakesFocus(c->spec.kind)) {
      // Each focus-taking control follows the one before, so Tab moves through them in number
      // order.
      if (previous != nullptr) QWidget::setTabOrder(previous, c->widget);
      previous = c->widget;
    }
  }
  // Sheets, groups and panels lie under every other control, whatever their numbers.
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
    const int kind = static_cast<int>(it->second->spec.kind);
    const bool container = it->second->spec.kind == ControlKind::Sheet ||
                           it->second->spec.kind == ControlKind::Group ||
                           it->second->spec.kind == ControlKind::Panel || kind == 6;
    if (container && it->second->widget != nullptr) it->second->widget->lower();
  }
  for (const auto& [number, c] : controls_) {
    // Once every control exists, the controls on each sheet's other tabs are hidden.
    if (c->spec.kind == ControlKind::Sheet) ArrangeTabs(number);
  }
}

// Only children that exist now are watched; a child added later gets no filter.
void WindowView::WatchTree(QWidget* widget) {
  if (widget == nullptr) return;
  widget->installEventFilter(this);
  for (QWidget* child : widget->findChildren<QWidget*>()) child->installEventFilter(this);
}

// Shows the controls on the sheet's current tab and hides those on its other tabs; controls on
// tabs of another sheet are left alone.
void WindowView::ArrangeTabs(int32_t sheet) {
  auto it = controls_.find(sheet);
  if (it == controls_.end() || it->second->widget == nullptr) return;
  auto* tabs = static_cast<QTabWidget*>(it->second->widget.data());
  const int current = tabs->currentIndex();
  std::map<int32_t, int> indexOfTab;
  for (const auto& [number, c] : controls_) {
    if (c->spec.kind == ControlKind::Tab && c->spec.parent == sheet) {
      // A page that never joined the sheet gets -1, so its controls stay hidden while the sheet
      // has a current tab.
      indexOfTab[number] = tabs->indexOf(c->widget);
    }
  }
  for (const auto& [control, tab] : tabOfControl_) {
    auto index = indexOfTab.find(tab);
    if (index == indexOfTab.end()) continue;
    ShownControl& c = *controls_[control];
    // hiddenByTab is kept apart from view.visible, so a tab switch keeps the program's own
    // visibility: a control shows only when both allow it.
    c.hiddenByTab = index->second != current;
    if (c.widget != nullptr) c.widget->setVisible(c.view.visible && !c.hiddenByTab);
  }
}

void WindowView::PlaceAndShow() {
  QWidget* top = TopWidget();
  // A size not given becomes 0, and a size is set only when both width and height are given.
  const int width = Given(spec_.rect.width) ? units_.ToPixelsX(spec_.rect.width) : 0;
  const int height = Given(spec_.rect.height) ? units_.ToPixelsY(spec_.rect.height) : 0;
  const bool resizable = (spec_.attributes & window_attr::Resizable) != 0;
  if (IsFrame()) {
    // The description's size is for the MDI area, so the menu bar and status bar heights are
    // added.
    if (width > 0 && height > 0) mainWindow_->resize(width, height + mainWindow_->menuBar()->sizeHint().height() +
                                                             mainWindow_->statusBar()->sizeHint().height());
  } else if (width > 0 && height > 0) {
    if (resizable) {
      // A resizable window's client may shrink to 40 by 30 pixels, or to the given size when
      // smaller: width 300 gives 40, width 25 gives 25.
      client_->setMinimumSize(std::min(width, 40), std::min(height, 30));
      container_->resize(width, height + (menuBar_ != nullptr ? menuBar_->sizeHint().height() : 0) +
                                    (ownStatusBar_ != nullptr ? ownStatusBar_->sizeHint().height() : 0));
    } else {
      // A fixed window fixes its client; the container below is then fixed to its size hint so the
      // menu bar and status bar fit around the client.
      client_->setFixedSize(width, height);
    }
    if (subWindow_ != nullptr) subWindow_->adjustSize();
  }
  if (!resizable && !IsFrame() && subWindow_ == nullptr) {
    container_->setFixedSize(container_->sizeHint());
  }

  // Position: the description's, else centred (on the frame when there is one).
  if (Given(spec_.rect.x) && Given(spec_.rect.y) && !(spec_.descriptionAttributes & dwa::kCenter)) {
    top->move(units_.ToPixelsX(spec_.rect.x), units_.ToPixelsY(spec_.rect.y));
  } else if (subWindow_ == nullptr) {
    QRect area;
    if (frame_ != nullptr && frame_->TopWidget() != nullptr) area = frame_->TopWidget()->frameGeometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen()) area = screen->availableGeometry();
    // Before the first show the size can be empty, so the size hint is used for centring.
    const QSize size = top->size().isValid() && !top->size().isEmpty() ? top->size() : top->sizeHint();
    if (area.isValid()) top->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
  }

  if (spec_.attributes & window_attr::Maximized) top->showMaximized();
  else if (spec_.attributes & window_attr::Iconized) top->showMinimized();
  else top->show();
  if (subWindow_ != nullptr) {
    // The sub-window's frame comes on top of the window's own size.
    if (width > 0 && height > 0) {
      const QSize wanted(width, height + (menuBar_ != nullptr ? menuBar_->sizeHint().height() : 0));
      // The difference between the sub-window's and the container's size is the border and title,
      // added on top. Example: a 320×260 sub-window around a 300×230 container adds 20×30, so a
      // wanted 400×300 becomes 420×330.
      subWindow_->resize(wanted + (subWindow_->size() - container_->size()));
    }
    // This activation comes before open_ is set, so it merges the menus but sends no Activated.
    frame_->MdiArea()->setActiveSubWindow(subWindow_);
  }
  // The starting values, so later resize, move and state events report only real changes.
  lastSize_ = MeasuredSize();
  lastPosition_ = top->pos();
  lastState_ = top->windowState();
  // From here on the event filter passes input and changes to the engine.
  open_ = true;
  // Where the desktop put the window: the program saves it with the window's placement.
  InputMessage moved = Message(InputKind::Moved);
  moved.x = units_.ToUnitsX(lastPosition_.x());
  moved.y = units_.ToUnitsY(lastPosition_.y());
  Push(std::move(moved));
}

// --- engine commands --------------------------------------------------------------------

void WindowView::Destroy() {
  // The menus go back to the child's own bar before anything else is torn down.
  MergeMenus(false);
  if (toolbox_ != nullptr) delete toolbox_.data();
  open_ = false;
  // From here eventFilter reports nothing and menus are not merged again; the widgets stay until
  // the destructor deletes them.
  closing_ = true;
  if (QWidget* top = TopWidget()) {
    top->removeEventFilter(this);
    top->hide();
    if (subWindow_ != nullptr && subWindow_->mdiArea() != nullptr) {
      // The sub-window leaves the area's list but is not deleted here.
      subWindow_->mdiArea()->removeSubWindow(subWindow_);
    }
  }
}

void WindowView::SetTitle(const std::string& title) {
  if (QWidget* top = TopWidget()) top->setWindowTitle(QString::fromStdString(title));
}

void WindowView::UpdateControl(const ControlView& view) {
  auto it = controls_.find(view.number);
  if (it == controls_.end()) return;
  ApplyControlView(*it->second, view);
}

void WindowView::AddControl(const ControlSpec& spec, const ControlView& view) {
  // Needs a client area; a number already shown is ignored, not replaced.
  if (client_ == nullptr || controls_.count(spec.number) != 0) return;
  // BuildControls walks spec_.controls, so the spec goes there first; the one-view list limits
  // building to this control.
  spec_.controls.push_back(spec);
  BuildControls(client_, {view});
  if (QWidget* widget = ControlWidget(spec.number)) widget->raise();  // over a list's cell
}

void WindowView::RemoveControl(int32_t number) {
  auto it = controls_.find(number);
  if (it == controls_.end()) return;
  // deleteLater waits for the event loop, so a widget whose own event led here is not deleted
  // under it.
  if (it->second->widget != nullptr) it->second->widget->deleteLater();
  controls_.erase(it);
  tabOfControl_.erase(number);
  auto& specs = spec_.controls;
  specs.erase(std::remove_if(specs.begin(), specs.end(), [&](const ControlSpec& s) { return s.number == number; }),
              specs.end());
}

void WindowView::SetFocus(int32_t control) {
  const ShownControl* c = Control(control);
  if (c == nullptr || c->widget == nullptr) return;
  // A hidden or disabled control does not take the focus, but its status message still shows.
  if (c->widget->isVisible() && c->widget->isEnabled()) c->widget->setFocus(Qt::OtherFocusReason);
  ShowStatus(QString::fromStdString(c->spec.message));
}

void WindowView::BringToTop() {
  // For an MDI child, activating the sub-window brings it to the top of the area.
  if (subWindow_ != nullptr && subWindow_->mdiArea() != nullptr) {
    subWindow_->mdiArea()->setActiveSubWindow(subWindow_);
    return;
  }
  if (QWidget* top = TopWidget()) {
    if (top->isMinimized()) top->showNormal();
    top->raise();
    top->activateWindow();
  }
}

void WindowView::SetMenuItem(int32_t item, bool enabled, bool checked) {
  SetMenuItemState(menuActions_, item, enabled, checked);
}

QSize WindowView::MeasuredSize() const {
  // Every window but the frame measures its client area, without menu and status bar; the frame
  // measures its whole main window.
  if (!IsFrame() && client_ != nullptr) return client_->size();
  QWidget* top = TopWidget();
  return top == nullptr ? QSize() : top->size();
}

void WindowView::Place(const WindowPlacementView& placement) {
  QWidget* top = TopWidget();
  if (top == nullptr) return;
  // Iconized takes precedence over maximized, and either one ignores the rect.
  if (placement.iconized) {
    top->showMinimized();
    return;
  }
  if (placement.maximized) {
    top->showMaximized();
    return;
  }
  // The window is restored first, so the move and resize apply to its normal geometry.
  if (top->isMaximized() || top->isMinimized()) top->showNormal();
  if (Given(placement.rect.x) && Given(placement.rect.y)) {
    top->move(units_.ToPixelsX(placement.rect.x), units_.ToPixelsY(placement.rect.y));
  }
  if (Given(placement.rect.width) && Given(placement.rect.height)) {
    const QSize wanted(units_.ToPixelsX(placement.rect.width), units_.ToPixelsY(placement.rect.height));
    const QSize measured = MeasuredSize();
    // The wanted size is the measured area's, so the top widget grows by the difference: client
    // 300×200 in a 300×240 top, wanted 400×250, gives a top of 400×290.
    top->resize(top->size() + (wanted - measured));
  }
}

void WindowView::SetSizeLimits(int32_t minWidth, int32_t minHeight, int32_t maxWidth,
                               int32_t maxHeight) {
  // Limits go on the client area; the frame, or a window without a client, takes them on its top
  // widget.
  QWidget* area = IsFrame() || client_ == nullptr ? TopWidget() : client_.data();
  if (area == nullptr) return;
  // A limit of 0 or less means none. A minimum is set when either side is positive, the other side
  // becoming 0; for the maximum, a side of 0 or less becomes QWIDGETSIZE_MAX.
  if (minWidth > 0 || minHeight > 0) {
    area->setMinimumSize(units_.ToPixelsX(std::max(minWidth, 0)), units_.ToPixelsY(std::max(minHeight, 0)));
  }
  if (maxWidth > 0 || maxHeight > 0) {
    area->setMaximumSize(maxWidth > 0 ? units_.ToPixelsX(maxWidth) : QWIDGETSIZE_MAX,
                         maxHeight > 0 ? units_.ToPixelsY(maxHeight) : QWIDGETSIZE_MAX);
  }
}

void WindowView::PlaceControls(const std::vector<ControlPlace>& places) {
  if (client_ == nullptr) return;
  // One repaint for all the moves: no control is seen half-way.
  client_->setUpdatesEnabled(false);
  for (const ControlPlace& place : places) {
    auto it = controls_.find(place.number);
    if (it == controls_.end() || it->second->widget == nullptr) continue;
    // The spec keeps the new rect too, so later lookups use where the control now is.
    it->second->spec.rect = place.rect;
    it->second->widget->setGeometry(units_.ToPixels(place.rect, it->second->widget->geometry()));
  }
  client_->setUpdatesEnabled(true);
}

void WindowView::ShowPopup(const PopupRequest& request,
                           std::function<void(uint64_t, int32_t)> answer) {
  QWidget* area = client_ != nullptr ? client_.data() : TopWidget();
  if (area == nullptr) {
    // With no widget to show the menu on, the answer is 0 at once.
    answer(request.id, 0);
    return;
  }
  auto* menu = new QMenu(area);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  BuildPopupMenu(menu, request.menu);
  const uint64_t id = request.id;
  // Only actions carrying data count as choices, and the data is the item number.
  connect(menu, &QMenu::triggered, menu, [answer, id](QAction* action) {
    if (action->data().isValid()) answer(id, action->data().toInt());
  });
  // Closed without a choice: the answer is none (a choice, made first, stays the answer).
  connect(menu, &QMenu::aboutToHide, menu, [answer, id] {
    // The 0 answer is queued for the event loop, so a choice signalled while the menu closes is
    // answered first; for a chosen item `answer` is called twice with the same id.
    QTimer::singleShot(0, [answer, id] { answer(id, 0); });
  });
  // x and y are units from the top-left of the client area, or of the top widget when there is no
  // client.
  menu->popup(area->mapToGlobal(QPoint(units_.ToPixelsX(request.x), units_.ToPixelsY(request.y))));
}

ToolboxWindow* WindowView::Toolbox() const { return toolbox_.data(); }

void WindowView::ShowToolbox(const ToolboxView& toolbox) {
  // An empty title with no buttons only hides the toolbox; it is kept for the next call.
  if (toolbox.buttons.empty() && toolbox.title.empty()) {
    if (toolbox_ != nullptr) toolbox_->hide();
    return;
  }
  if (toolbox_ == nullptr) {
    QPointer<WindowView> self(this);
    // The toolbox is a child of the top widget and goes with it; toolbox_ then reads nullptr.
    toolbox_ = new ToolboxWindow(TopWidget(), [self](int32_t control, int32_t event) {
      if (self == nullptr) return;
      InputMessage m = self->Message(InputKind::ToolboxPressed, control);
      m.value = event;
      self->Push(std::move(m));
    });
  }
  toolbox_->Show(toolbox);
}

void WindowView::MergeMenus(bool active) {
  // Only an MDI child with a menu bar merges, and only into a frame that has one.
  if (frame_ == nullptr || frame_->MenuBar() == nullptr || menuBar_ == nullptr) return;
  QMenuBar* frameBar = frame_->MenuBar();
  // An empty mergedMenus_ keeps the actions from being added twice, and closing_ stops any merge
  // once Destroy has begun.
  if (active && mergedMenus_.empty() && !closing_) {
    for (QAction* action : menuBar_->actions()) {
      // The actions are shared, not copied: the frame's bar shows the child's menus while the
      // child's own bar is hidden.
      frameBar->addAction(action);
      mergedMenus_.push_back(action);
    }
    menuBar_->hide();
  } else if (!active && !mergedMenus_.empty()) {
    for (const QPointer<QAction>& action : mergedMenus_) {
      // Actions deleted in the meantime read nullptr and are skipped.
      if (action != nullptr) frameBar->removeAction(action);
    }
    mergedMenus_.clear();
    menuBar_->show();
  }
}

void WindowView::ShowStatus(const QString& text) {
  if (QStatusBar* status = StatusBar()) {
    // An empty text clears the message area.
    if (text.isEmpty()) status->clearMessage();
    else status->showMessage(text);
  }
}

// --- input ------------------------------------------------------------------------------

void WindowView::MenuChosen(int32_t item) {
  // An item with a standard action goes to DoStandardAction; only actions the display does not
  // carry out still reach the program.
  for (const MenuItemSpec& m : spec_.menu) {
    if (m.number == item && m.standardAction != 0) {
      DoStandardAction(m.standardAction, item);
      return;
    }
  }
  Push(Message(InputKind::MenuChosen, item));
}

void WindowView::DoStandardAction(int action, int32_t control) {
  // Close is asked of the engine, as the close box is.
  if (action == kCloseAction) {
    Push(Message(InputKind::CloseRequested));
    return;
  }
  // The frame uses its own area, an MDI child its frame's; any other window has none, and Tile,
  // Cascade and ArrangeIcons then do nothing.
  QMdiArea* area = mdiArea_ != nullptr ? mdiArea_.data()
                                       : (frame_ != nullptr ? frame_->MdiArea() : nullptr);
  switch (DisplayActionOf(action)) {
    case DisplayAction::Cut:
    case DisplayAction::Copy:
    case DisplayAction::Paste:
    case DisplayAction::Clear:
    case DisplayAction::Undo:
      // The result is not used: with no editable control focused, nothing happens.
      EditFocusedControl(DisplayActionOf(action));
      return;
    case DisplayAction::Tile:
      if (area != nullptr) area->tileSubWindows();
      return;
    case DisplayAction::Cascade:
      if (area != nullptr) area->cascadeSubWindows();
      return;
    case DisplayAction::ArrangeIcons:
      ArrangeIcons(area);
      return;
    case DisplayAction::PrintSetup:
      OpenPrinterSetup(TopWidget());
      return;
    case DisplayAction::None:
      break;
  }
  // Actions the display does not carry out (help) reach the program as a plain choice.
  if (control < 0) {
    Push(Message(InputKind::MenuChosen, control));
  } else {
    InputMessage m = Message(InputKind::Click, control);
    m.key = key::MouseLeft;
    Push(std::move(m));
  }
}

int32_t WindowView::ControlOf(QObject* object) const {
  // Walks up the parents, stopping at the client area. The first object whose mivoControl property
  // names a control shown with that very widget gives the number; otherwise 0.
  for (QObject* o = object; o != nullptr && o != client_.data(); o = o->parent()) {
    const QVariant number = o->property("mivoControl");
    if (number.isValid()) {
      auto it = controls_.find(number.toInt());
      if (it != controls_.end() && it->second->widget == o) return number.toInt();
    }
  }
  return 0;
}

bool WindowView::HandleKey(QObject* watched, QEvent* event) {
  auto* keyEvent = static_cast<QKeyEvent*>(event);
  const int32_t code = KeyCode(*keyEvent);
  // A key with no code goes to the widget and is not reported.
  if (code == 0) return false;
  const int32_t control = ControlOf(watched);
  InputMessage m = Message(InputKind::Key, control);
  m.key = code;
  m.keyState = KeyState(keyEvent->modifiers());
  // Every key with a code is reported; the return value below decides only whether the widget also
  // gets it.
  Push(std::move(m));
  // The engine owns focus moves, the default button, Escape and list navigation.
  const int32_t base = key::Base(code);
  const ShownControl* c = Control(control);
  // Outside any control the kind is taken as String, which none of the checks below singles out.
  const ControlKind kind = c != nullptr ? c->spec.kind : ControlKind::String;
  // Tab without Ctrl never reaches Qt's focus chain; Ctrl+Tab goes on to the widget.
  if (base == key::Tab && !key::HasCtrl(code)) return true;
  // Enter reaches only a multi-line text control, and only without Ctrl; every other control never
  // sees it.
  if (base == key::Enter) return kind != ControlKind::Text || key::HasCtrl(code);
  if (base == key::Escape) return true;
  if (kind == ControlKind::List && IsListNavigationKey(base)) return true;
  return false;
}

bool WindowView::HandleMouse(QObject* watched, QEvent* event) {
  const int32_t control = ControlOf(watched);
  const ShownControl* c = Control(control);
  if (c == nullptr || c->widget == nullptr) return false;
  auto* mouse = static_cast<QMouseEvent*>(event);
  auto* from = qobject_cast<QWidget*>(watched);
  QPoint at = mouse->position().toPoint();
  // The point is moved into client-area coordinates: mapped into the window, less the client's own
  // place there, so every control shares one origin.
  if (from != nullptr && client_ != nullptr) at = from->mapTo(client_->window(), at) - client_->mapTo(client_->window(), QPoint());
  const int32_t x = units_.ToUnitsX(at.x());
  const int32_t y = units_.ToUnitsY(at.y());
  // Every release on a control is reported, whether or not its press was; the widget still gets
  // the event.
  if (event->type() == QEvent::MouseButtonRelease) {
    InputMessage m = Message(InputKind::MouseUp, control);
    m.x = x;
    m.y = y;
    Push(std::move(m));
    return false;
  }
  const bool doubleClick = event->type() == QEvent::MouseButtonDblClick;
  const int32_t code = MouseCode(mouse->button(), doubleClick);
  if (code == 0) return false;
  const int kind = static_cast<int>(c->spec.kind);
  const bool clickSignal = kind == static_cast<int>(ControlKind::Button) || kind == 4 || kind == 5;
  // Left presses of buttons, check boxes and radios arrive through their clicked signal;
  // a press on a list row arrives as the row choice first.
  if (clickSignal && code == key::MouseLeft) return false;
  if (c->spec.kind == ControlKind::List && code == key::MouseLeft) return false;
  InputMessage m = Message(InputKind::Click, control);
  m.key = code;
  m.keyState = KeyState(mouse->modifiers());
  m.x = x;
  m.y = y;
  Push(std::move(m));
  // The widget still handles the press.
  return false;
}

void WindowView::HandleTopEvent(QEvent* event) {
  QWidget* top = TopWidget();
  if (top == nullptr || !open_) return;
  switch (event->type()) {
    case QEvent::Resize: {
      // A window with a client reports its size from the client's resize in eventFilter, so only
      // the frame is measured here.
      if (!IsFrame() && client_ != nullptr) return;  // the client area's resize tells
      // An unchanged size or a minimised window sends nothing.
      if (top->size() == lastSize_ || top->isMinimized()) return;
      lastSize_ = top->size();
      InputMessage m = Message(InputKind::Resized);
      m.x = units_.ToUnitsX(lastSize_.width());
      m.y = units_.ToUnitsY(lastSize_.height());
      Push(std::move(m));
      return;
    }
    case QEvent::Move: {
      // Moves while minimised are not reported and lastPosition_ stays, so a window restored to
      // its old place sends nothing.
      if (top->pos() == lastPosition_ || top->isMinimized()) return;
      lastPosition_ = top->pos();
      InputMessage m = Message(InputKind::Moved);
      m.x = units_.ToUnitsX(lastPosition_.x());
      m.y = units_.ToUnitsY(lastPosition_.y());
      Push(std::move(m));
      return;
    }
    case QEvent::WindowStateChange: {
      const Qt::WindowStates state = top->windowState();
      const Qt::WindowStates before = lastState_;
      lastState_ = state;
      // Only entering a state is reported: minimised to maximised sends Maximized, maximised to
      // minimised Iconized, either to normal Restored.
      if ((state & Qt::WindowMinimized) && !(before & Qt::WindowMinimized)) {
        Push(Message(InputKind::Iconized));
      } else if ((state & Qt::WindowMaximized) && !(before & Qt::WindowMaximized) &&
                 !(state & Qt::WindowMinimized)) {
        Push(Message(InputKind::Maximized));
      } else if (!(state & (Qt::WindowMinimized | Qt::WindowMaximized)) &&
                 (before & (Qt::WindowMinimized | Qt::WindowMaximized))) {
        Push(Message(InputKind::Restored));
      }
      return;
    }
    case QEvent::WindowActivate:
      // An MDI child reports activation through the area's subWindowActivated instead.
      if (subWindow_ == nullptr) Push(Message(InputKind::Activated));
      return;
    default:
      return;
  }
}

bool WindowView::eventFilter(QObject* watched, QEvent* event) {
  // Once closing, nothing is reported and every event goes on to its widget.
  if (closing_) return false;
  if (watched == client_ && event->type() == QEvent::Resize && !IsFrame()) {
    QWidget* top = TopWidget();
    const QSize size = MeasuredSize();
    // Nothing is sent before opening, while minimised, or when the size has not changed.
    if (!open_ || top == nullptr || top->isMinimized() || size == lastSize_) return false;
    lastSize_ = size;
    InputMessage m = Message(InputKind::Resized);
    m.x = units_.ToUnitsX(size.width());
    m.y = units_.ToUnitsY(size.height());
    Push(std::move(m));
    return false;
  }
  if (watched == TopWidget()) {
    if (event->type() == QEvent::Close) {
      // The engine decides: the window stays until the engine destroys it.
      event->ignore();
      // A close before the window is open is swallowed without a message.
      if (open_) Push(Message(InputKind::CloseRequested));
      return true;
    }
    HandleTopEvent(event);
    // Key presses on the top widget go on to HandleKey; its other events were only watched.
    if (event->type() != QEvent::KeyPress) return false;
  }
  switch (event->type()) {
    case QEvent::KeyPress:
      return HandleKey(watched, event);
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
      return HandleMouse(watched, event);
    case QEvent::Wheel: {
      const int32_t control = ControlOf(watched);
      const ShownControl* c = Control(control);
      if (c == nullptr || c->list == nullptr || c->list->ImmScrollBar() == nullptr) return false;
      // An IMM list does not scroll itself: the wheel and the touchpad ask the program for
      // rows, a page at a time when they ask for a page or more.
      const auto* wheel = static_cast<QWheelEvent*>(event);
      int rows = c->list->TakeWheel(wheel->angleDelta(), wheel->pixelDelta());
      const int page = std::max(1, c->list->PageRows());
      // Whole pages go first, then single lines: 25 rows with a page of 10 give two page-downs and
      // five line-downs; negative rows scroll up the same way.
      while (rows != 0) {
        InputMessage m = Message(InputKind::Scroll, control);
        if (std::abs(rows) >= page) {
          m.value = rows > 0 ? kScrollPageDown : kScrollPageUp;
          rows += rows > 0 ? -page : page;
        } else {
          m.value = rows > 0 ? kScrollLineDown : kScrollLineUp;
          rows += rows > 0 ? -1 : 1;
        }
        Push(std::move(m));
      }
      // The wheel is consumed, so the list does not scroll itself.
      return true;
    }
    case QEvent::FocusIn: {
      const int32_t control = ControlOf(watched);
      const ShownControl* c = Control(control);
      if (c == nullptr) return false;
      if (static_cast<QFocusEvent*>(event)->reason() == Qt::ShortcutFocusReason) {
        // A prompt's mnemonic: the engine moves its focus to this control.
        InputMessage m = Message(InputKind::Click, control);
        // Key 0 marks a click that came from a mnemonic, not from the mouse.
        m.key = 0;
        Push(std::move(m));
      }
      // Each focus change shows the control's message; an empty one clears the message area.
      ShowStatus(QString::fromStdString(c->spec.message));
      return false;
    }
    default:
      return false;
  }
}

}  // namespace mivo::qt
