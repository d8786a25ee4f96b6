// MDI children's menus on a real X server (a virtual one the test starts itself): while a
// child is the active one its menus stand in the frame's menu bar after the frame's own, an
// item chosen there reaches the child's thread, and when the child closes or another becomes
// active the bar follows. Skipped when Xvfb is not installed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "resources/resources.h"
#include "runtime/display/qt/gui_dispatcher.h"
#include "runtime/display/qt/qt_backend.h"
#include "runtime/display/qt/window_view.h"
#include "runtime/window/description.h"
#include "runtime/window/description_builder.h"
#include "runtime/window/engine.h"
#include "runtime/window/event_codes.h"
#include "tests/support/virtual_screen.h"

namespace mivo::qt {
namespace {

using mivo::testing::VirtualScreen;

// Pumps the GUI thread's events until done holds, and gives false once ten seconds pass. Each turn
// handles up to 20 ms of events and then sleeps 2 ms, which leaves time for the program's threads.
bool PumpUntil(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// An MDI child with one menu of one item.
WindowSpec Child(const std::string& title, const std::string& menu, const std::string& item) {
  WindowSpec spec;
  spec.name = "P1$" + title;
  spec.title = title;
  spec.attributes = window_attr::Mdi | window_attr::Resizable;
  spec.rect = {10, 10, 200, 100};
  spec.timer = 5;  // keeps the loop turning
  // The bar entry -1 is the menu's heading. The item -2 names -1 as its parent, and -2 is the
  // field the child's loop records when the item is chosen, as in "Accounts -2".
  MenuItemSpec bar;
  bar.number = -1;
  bar.text = menu;
  MenuItemSpec choice;
  choice.number = -2;
  choice.parent = -1;
  choice.text = item;
  spec.menu = {bar, choice};
  return spec;
}

class MdiMenusOnScreen : public ::testing::Test {
 protected:
  // When Xvfb is missing or fails to start, this returns early and leaves app_ null, so SetUp
  // skips or fails each test. The platform is set to xcb before the QApplication is built, and
  // argc and argv are static because the application keeps referring to them.
  static void SetUpTestSuite() {
    if (!VirtualScreen::Installed()) return;
    screen_ = new VirtualScreen;
    if (!screen_->Start()) return;
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    static int argc = 1;
    static char name[] = "mivo_display_qt_mdi_menus_test";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);
    resources::RegisterProgramResources();
  }
  // The application is deleted before the virtual screen it is connected to.
  static void TearDownTestSuite() {
    delete app_;
    app_ = nullptr;
    delete screen_;
    screen_ = nullptr;
  }

  void SetUp() override {
    if (!VirtualScreen::Installed()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_NE(app_, nullptr) << "the virtual X server did not start";
  }
  void TearDown() override {
    // Shutdown comes before the join so that the loops on the program thread can end and the
    // thread can finish.
    backend_.Shutdown();
    if (program_.joinable()) program_.join();
  }

  // The frame of the program's description with two children, each on a thread of its own.
  void StartProgram() {
    auto loaded = LoadStructure("mivo$mivo001", "P1$AppFrame");
    ASSERT_NE(loaded, nullptr);
    const WindowSpec frame = BuildWindowSpec(loaded->structure);
    // The frame is copied into the thread. The thread opens the frame, starts two child threads,
    // and runs the frame's loop until AcceptNext gives false. Then it waits for both children.
    program_ = std::thread([this, frame] {
      WindowEngine::MainThread main(engine_);
      // A result of 0 means the frame did not open. The thread then ends and the test's first wait
      // fails.
      if (engine_.Open(frame) == 0) return;
      engine_.Start([this](const std::vector<std::string>&) { Loop(Child("Accounts", "&Records", "&Sort")); });
      engine_.Start([this](const std::vector<std::string>&) { Loop(Child("Reports", "&Report", "&Print")); });
      while (engine_.AcceptNext(0)) {
      }
      engine_.WaitForThreads();
    });
  }
  void Loop(const WindowSpec& spec) {
    if (engine_.Open(spec) == 0) return;
    while (engine_.AcceptNext(0)) {
      // Only Accepted events are kept, as "<title> <field>". The mutex guards chosen_, because
      // both child threads write to it and the test thread reads it.
      if (engine_.CurrentEvent() != event::Accepted) continue;
      std::lock_guard<std::mutex> guard(mutex_);
      chosen_.push_back(spec.title + " " + std::to_string(engine_.CurrentField()));
    }
  }
  // True once the child's thread has recorded what, with the GUI pumped meanwhile. False after the
  // ten-second limit.
  bool Chose(const std::string& what) {
    return PumpUntil([&] {
      std::lock_guard<std::mutex> guard(mutex_);
      return std::find(chosen_.begin(), chosen_.end(), what) != chosen_.end();
    });
  }

  static std::vector<QString> Bar(QMenuBar* bar) {
    std::vector<QString> texts;
    for (QAction* action : bar->actions()) texts.push_back(action->text());
    return texts;
  }
  static QMdiSubWindow* SubWindow(QMdiArea* area, const QString& title) {
    for (QMdiSubWindow* sub : area->subWindowList()) {
      if (sub->windowTitle() == title) return sub;
    }
    return nullptr;
  }
  // Looks only under top-level entries with the menu's text that have a submenu. It gives the
  // first item with a matching text, or null.
  static QAction* Item(QMenuBar* bar, const QString& menu, const QString& item) {
    for (QAction* action : bar->actions()) {
      if (action->text() != menu || action->menu() == nullptr) continue;
      for (QAction* entry : action->menu()->actions()) {
        if (entry->text() == item) return entry;
      }
    }
    return nullptr;
  }

  static inline VirtualScreen* screen_ = nullptr;
  static inline QApplication* app_ = nullptr;
  QtBackend backend_;
  // Declared after backend_ so that the engine is built on a backend that already exists.
  WindowEngine engine_{backend_};
  std::thread program_;
  std::mutex mutex_;
  std::vector<std::string> chosen_;
};

TEST_F(MdiMenusOnScreen, TheActiveChildsMenusStandInTheFramesBar) {
  StartProgram();
  WindowView* frame = nullptr;
  // Waits for at least three windows, the frame and two children, and for the frame's MDI area to
  // hold both subwindows. The first window in the list is taken as the frame.
  ASSERT_TRUE(PumpUntil([&] {
    const auto windows = backend_.Windows();
    if (windows.size() < 3) return false;
    frame = backend_.View(windows.front());
    return frame != nullptr && frame->MdiArea() != nullptr && frame->MdiArea()->subWindowList().size() == 2;
  }));
  QMenuBar* bar = frame->MenuBar();
  ASSERT_NE(bar, nullptr);
  const size_t own = 6;  // File Edit Window About Options Help
  QMdiArea* area = frame->MdiArea();

  // Each child in turn: its menu, and only its, follows the frame's own.
  for (const auto& [title, menu, item] : {std::tuple{"Accounts", "&Records", "&Sort"},
                                          std::tuple{"Reports", "&Report", "&Print"},
                                          std::tuple{"Accounts", "&Records", "&Sort"}}) {
    SCOPED_TRACE(title);
    QMdiSubWindow* sub = SubWindow(area, title);
    ASSERT_NE(sub, nullptr);
    // Exactly own + 1 entries, with the child's menu last, shows that this child's menu stands
    // there and the other's does not. Accounts comes a second time to prove that switching back
    // replaces the Reports menu.
    area->setActiveSubWindow(sub);
    ASSERT_TRUE(PumpUntil([&] { return Bar(bar).size() == own + 1 && Bar(bar).back() == menu; }))
        << Bar(bar).size() << " menus, the last " << Bar(bar).back().toStdString();
    QAction* entry = Item(bar, menu, item);
    ASSERT_NE(entry, nullptr);
    // The item is triggered from the test thread, and Chose waits until the child's own thread has
    // recorded it with field -2.
    entry->trigger();
    EXPECT_TRUE(Chose(std::string(title) + " -2"));
  }

  // The active child closes: the other one's menu takes its place.
  QMdiSubWindow* accounts = SubWindow(area, "Accounts");
  ASSERT_NE(accounts, nullptr);
  accounts->close();
  // The subwindow has to leave the area first. Only then does the bar switch to the remaining
  // child's menu.
  ASSERT_TRUE(PumpUntil([&] { return area->subWindowList().size() == 1; }));
  EXPECT_TRUE(PumpUntil([&] { return Bar(bar).size() == own + 1 && Bar(bar).back() == "&Report"; }))
      << Bar(bar).size() << " menus, the last " << Bar(bar).back().toStdString();

  // Closing the frame's main window ends the frame, the children and their threads, so the backend
  // is left with no windows.
  frame->MainWindow()->close();
  EXPECT_TRUE(PumpUntil([&] { return backend_.Windows().empty(); }));
}

}  // namespace
}  // namespace mivo::qt
