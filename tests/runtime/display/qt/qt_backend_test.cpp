// The Qt backend with the real engine on the offscreen platform: windows built from the
// program's descriptions, what the widgets show, and the input the engine receives.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "resources/resources.h"
#include "runtime/display/qt/gui_dispatcher.h"
#include "runtime/display/qt/list_control.h"
#include "runtime/display/qt/popup_menu.h"
#include "runtime/display/qt/qt_backend.h"
#include "runtime/display/qt/toolbox_window.h"
#include "runtime/display/qt/window_view.h"
#include "runtime/window/description.h"
#include "runtime/window/description_builder.h"
#include "runtime/window/engine.h"
#include "runtime/window/event_codes.h"
#include "runtime/window/message_box.h"

namespace mivo::qt {
namespace {

// The tests run on Qt's offscreen platform whatever the desktop is, so that a plain `ctest`
// passes without a display. Qt wants a private runtime folder; a temporary one stands in when
// the session has none.
void UseOffscreenPlatform() {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const char* runtimeFolder = std::getenv("XDG_RUNTIME_DIR");
  if (runtimeFolder == nullptr || *runtimeFolder == '\0') {
    static char folder[] = "/tmp/mivo-qt-test-XXXXXX";  // mkdtemp makes it 0700
    if (mkdtemp(folder) != nullptr) {
      setenv("XDG_RUNTIME_DIR", folder, 1);
      std::atexit([] { rmdir(folder); });
    }
  }
}

QApplication& App() {
  static int argc = 1;
  static char name[] = "mivo_display_qt_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    UseOffscreenPlatform();
    return new QApplication(argc, argv);
  }();
  return *app;
}

WindowSpec Described(const char* module, const char* structure) {
  resources::RegisterProgramResources();
  auto loaded = LoadStructure(module, structure);
  EXPECT_TRUE(loaded != nullptr) << module << " " << structure;
  return loaded ? BuildWindowSpec(loaded->structure) : WindowSpec{};
}

// Pumps the GUI thread until `done` holds or five seconds pass.
bool PumpUntil(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

struct Seen {
  int event;
  int field;
};

// The engine with the Qt backend, and a program thread running windows' ACCEPT loops. Test
// code hands the program thread work through Do(); a short window timer keeps loops turning.
class QtBackendTest : public ::testing::Test {
 protected:
  QtBackendTest() { App(); }
  ~QtBackendTest() override {
    backend_.Shutdown();
    if (program_.joinable()) program_.join();
  }

  // Runs `body` as the program's first thread.
  void StartProgram(std::function<void(WindowEngine&)> body) {
    program_ = std::thread([this, body = std::move(body)] {
      WindowEngine::MainThread main(engine_);
      body(engine_);
      engine_.WaitForThreads();
      std::lock_guard<std::mutex> guard(mutex_);
      ended_ = true;
    });
  }

  // An ACCEPT loop that records its events and runs queued work; CloseWindow is cycled
  // while `refuseClose_` is set.
  void Loop(WindowEngine& engine, WindowSpec spec) {
    spec.timer = 5;
    if (engine.Open(spec) == 0) return;
    int resume = 0;
    while (engine.AcceptNext(resume)) {
      resume = 0;
      const int code = engine.CurrentEvent();
      std::deque<std::function<void(WindowEngine&)>> work;
      {
        std::lock_guard<std::mutex> guard(mutex_);
        if (code != event::Timer) seen_.push_back({code, engine.CurrentField()});
        work.swap(work_);
        if (code == event::CloseWindow && refuseClose_) resume = 1;
      }
      for (auto& w : work) w(engine);
    }
  }

  void Do(std::function<void(WindowEngine&)> work) {
    std::lock_guard<std::mutex> guard(mutex_);
    work_.push_back(std::move(work));
  }
  // Runs work on the program thread and waits for it, pumping the GUI meanwhile.
  void DoAndWait(std::function<void(WindowEngine&)> work) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    Do([work = std::move(work), done](WindowEngine& e) {
      work(e);
      done->store(true);
    });
    ASSERT_TRUE(PumpUntil([&] { return done->load(); }));
  }
  bool SawEvent(int code, int field) {
    return PumpUntil([&] {
      std::lock_guard<std::mutex> guard(mutex_);
      for (const Seen& s : seen_) {
        if (s.event == code && s.field == field) return true;
      }
      return false;
    });
  }
  WindowView* WaitForView(size_t index) {
    WindowView* view = nullptr;
    PumpUntil([&] {
      auto windows = backend_.Windows();
      if (windows.size() <= index) return false;
      view = backend_.View(windows[index]);
      return view != nullptr;
    });
    return view;
  }
  bool Ended() {
    std::lock_guard<std::mutex> guard(mutex_);
    return ended_;
  }

  QtBackend backend_;
  WindowEngine engine_{backend_};
  std::thread program_;
  std::mutex mutex_;
  std::vector<Seen> seen_;
  std::deque<std::function<void(WindowEngine&)>> work_;
  bool refuseClose_ = false;
  bool ended_ = false;
};

TEST_F(QtBackendTest, FormTakesTypedTextMovesFocusAndPressesButtons) {
  const WindowSpec form = Described("mivo$mivo004", "P1$QuickWindow");
  StartProgram([this, form](WindowEngine& e) { Loop(e, form); });
  WindowView* view = WaitForView(0);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->Title(), QStringLiteral("Adding Main Record"));

  // Controls: sheet 1, tab 2, prompt 3, entry 4 (company), prompt 5, entry 6 (rates) ...
  auto* company = qobject_cast<QLineEdit*>(view->ControlWidget(4));
  auto* rates = qobject_cast<QLineEdit*>(view->ControlWidget(6));
  ASSERT_NE(company, nullptr);
  ASSERT_NE(rates, nullptr);
  EXPECT_EQ(company->accessibleName(), QStringLiteral("Company:"));
  QApplication::setActiveWindow(view->TopWidget());
  QTest::mouseClick(company, Qt::LeftButton);  // the engine moves its focus there
  ASSERT_TRUE(PumpUntil([&] { return view->TopWidget()->focusWidget() == company; }));

  // Typed at once: the keys act on the clicked entry whether or not the program's loop has
  // taken its Selected yet.
  QTest::keyClicks(company, QStringLiteral("Acme Ltd"));
  QTest::keyClick(company, Qt::Key_Tab);
  ASSERT_TRUE(SawEvent(event::Accepted, 4));
  std::string text;
  DoAndWait([&](WindowEngine& e) { text = e.Text(4); });
  EXPECT_EQ(text, "Acme Ltd");
  ASSERT_TRUE(PumpUntil([&] { return view->TopWidget()->focusWidget() == rates; }));

  // The string picture @s20 lets no more than 20 characters in.
  QTest::keyClicks(rates, QString(25, u'9'));
  EXPECT_EQ(rates->text().size(), 20);

  // The engine's text reaches the widget.
  DoAndWait([](WindowEngine& e) { e.SetText(4, "Changed"); });
  EXPECT_TRUE(PumpUntil([&] { return company->text() == QStringLiteral("Changed"); }));

  // Enter presses the default button (OK); a click presses Cancel.
  QTest::keyClick(rates, Qt::Key_Return);
  int ok = 0, cancel = 0;
  for (const ControlSpec& c : form.controls) {
    if (c.label == "?OK") ok = c.number;
    if (c.label == "?Cancel") cancel = c.number;
  }
  EXPECT_TRUE(SawEvent(event::Accepted, ok));
  QTest::mouseClick(view->ControlWidget(cancel), Qt::LeftButton);
  EXPECT_TRUE(SawEvent(event::Accepted, cancel));
  DoAndWait([](WindowEngine& e) { e.PostEvent(event::CloseWindow); });
  EXPECT_TRUE(PumpUntil([&] { return Ended(); }));
}

TEST_F(QtBackendTest, MdiBrowseListShowsRowsAndPostsImmNavigation) {
  const WindowSpec frame = Described("mivo$mivo001", "P1$AppFrame");
  const WindowSpec browse = Described("mivo$mivo003", "P1$QuickWindow");
  StartProgram([this, frame, browse](WindowEngine& e) {
    if (e.Open(frame) == 0) return;
    e.Start([this, browse](const std::vector<std::string>&) { Loop(engine_, browse); });
    while (e.AcceptNext(0)) {
    }
  });
  WindowView* frameView = WaitForView(0);
  WindowView* child = WaitForView(1);
  ASSERT_NE(frameView, nullptr);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(frameView->Title(), QStringLiteral("Mivo Organizer"));
  ASSERT_NE(frameView->MdiArea(), nullptr);
  EXPECT_EQ(frameView->MdiArea()->subWindowList().size(), 1);
  EXPECT_EQ(child->Title(), QStringLiteral("Mivo Companies"));
  ASSERT_NE(frameView->MenuBar(), nullptr);
  EXPECT_EQ(frameView->MenuBar()->actions().size(), 6);  // File Edit Window About Options Help

  const ShownControl* list = child->Control(1);
  ASSERT_NE(list, nullptr);
  ASSERT_NE(list->list, nullptr);
  ListControl& shown = *list->list;
  EXPECT_EQ(shown.ColumnCount(), 6);
  EXPECT_EQ(shown.View()->headerItem()->text(0), QStringLiteral("Company"));
  EXPECT_EQ(shown.View()->headerItem()->text(5), QStringLiteral("Ref Url"));
  ASSERT_NE(shown.ImmScrollBar(), nullptr);

  DoAndWait([](WindowEngine& e) {
    e.SetRows(1, {"Acme\t5%\tu1\tpw\tno\thttp://a", "Beta\t6%\tu2\tpw\tyes\thttp://b"});
    e.SetSelectedRow(1, 2);
    e.SetThumb(1, 40);
  });
  ASSERT_TRUE(PumpUntil([&] { return shown.CellText(1, 0) == QStringLiteral("Beta"); }));
  EXPECT_EQ(shown.SelectedRow(), 2);
  EXPECT_EQ(shown.ImmScrollBar()->value(), 40);

  // Navigation keys and scroll-bar requests become the list's events; the highlight stays.
  QTest::keyClick(shown.View(), Qt::Key_Down);
  EXPECT_TRUE(SawEvent(event::ScrollDown, 1));
  QTest::keyClick(shown.View(), Qt::Key_PageDown, Qt::ControlModifier);
  EXPECT_TRUE(SawEvent(event::ScrollBottom, 1));
  shown.ImmScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_TRUE(SawEvent(event::PageDown, 1));
  EXPECT_EQ(shown.ImmScrollBar()->value(), 40);
  EXPECT_EQ(shown.SelectedRow(), 2);

  // A click on a row chooses it.
  QTreeWidget* tree = shown.View();
  const QRect first = tree->visualItemRect(tree->topLevelItem(0));
  QTest::mousePress(tree->viewport(), Qt::LeftButton, {}, first.center());
  EXPECT_TRUE(SawEvent(event::NewSelection, 1));

  // The frame's close button asks the engine; the engine closes children and frame.
  frameView->MainWindow()->close();
  EXPECT_TRUE(PumpUntil([&] { return Ended(); }));
  EXPECT_TRUE(PumpUntil([&] { return backend_.Windows().empty(); }));
}

TEST_F(QtBackendTest, FrameMenuItemsShowTheirMessageInTheStatusBar) {
  const WindowSpec frame = Described("mivo$mivo001", "P1$AppFrame");
  StartProgram([this, frame](WindowEngine& e) { Loop(e, frame); });
  WindowView* view = WaitForView(0);
  ASSERT_NE(view, nullptr);
  ASSERT_NE(view->MenuBar(), nullptr);
  ASSERT_NE(view->StatusBar(), nullptr);
  QApplication::setActiveWindow(view->TopWidget());

  QAction* fileAction = view->MenuBar()->actions().value(0);
  ASSERT_NE(fileAction, nullptr);
  QMenu* file = fileAction->menu();
  ASSERT_NE(file, nullptr);
  auto item = [file](const QString& text) -> QAction* {
    for (QAction* a : file->actions()) {
      if (a->text() == text) return a;
    }
    return nullptr;
  };
  QAction* viewData = item(QStringLiteral("View Data"));
  QAction* exit = item(QStringLiteral("E&xit"));
  ASSERT_NE(viewData, nullptr);
  ASSERT_NE(exit, nullptr);

  // Moving through the open menu shows each item's message in the frame's status bar.
  view->MenuBar()->setActiveAction(fileAction);
  ASSERT_TRUE(PumpUntil([&] { return file->isVisible(); }));
  file->setActiveAction(viewData);
  EXPECT_TRUE(PumpUntil([&] {
    return view->StatusBar()->currentMessage() == QStringLiteral("Browse data");
  })) << view->StatusBar()->currentMessage().toStdString();
  file->setActiveAction(exit);
  EXPECT_TRUE(PumpUntil([&] {
    return view->StatusBar()->currentMessage() == QStringLiteral("Exit this application");
  })) << view->StatusBar()->currentMessage().toStdString();

  // Choosing an item without a standard action is the program's: Accepted for its number.
  file->setActiveAction(viewData);
  QTest::keyClick(file, Qt::Key_Return);
  EXPECT_TRUE(SawEvent(event::Accepted, -2));

  // Exit is the frame's standard close.
  view->MenuBar()->setActiveAction(fileAction);
  ASSERT_TRUE(PumpUntil([&] { return file->isVisible(); }));
  file->setActiveAction(exit);
  QTest::keyClick(file, Qt::Key_Return);
  EXPECT_TRUE(SawEvent(event::CloseWindow, 0));
  EXPECT_TRUE(PumpUntil([&] { return Ended(); }));
}

TEST_F(QtBackendTest, CloseRequestWaitsForTheProgramsDecision) {
  refuseClose_ = true;
  const WindowSpec form = Described("mivo$mivo004", "P1$QuickWindow");
  StartProgram([this, form](WindowEngine& e) { Loop(e, form); });
  WindowView* view = WaitForView(0);
  ASSERT_NE(view, nullptr);
  view->TopWidget()->close();
  ASSERT_TRUE(SawEvent(event::CloseWindow, 0));
  EXPECT_TRUE(view->TopWidget()->isVisible());
  EXPECT_FALSE(Ended());
  {
    std::lock_guard<std::mutex> guard(mutex_);
    refuseClose_ = false;
  }
  QPointer<WindowView> watched(view);
  watched->TopWidget()->close();
  EXPECT_TRUE(PumpUntil([&] { return Ended() && watched == nullptr; }));
}

TEST_F(QtBackendTest, MessageBoxShowsButtonsAndReturnsTheAnswer) {
  const WindowSpec form = Described("mivo$mivo004", "P1$QuickWindow");
  std::atomic<int32_t> answer{-1};
  StartProgram([this, form](WindowEngine& e) { Loop(e, form); });
  ASSERT_NE(WaitForView(0), nullptr);
  Do([&answer](WindowEngine&) {
    answer = MESSAGE("First line|Second line", "Question", message_icon::Exclamation,
                     button::Yes | button::No, button::No);
  });
  QMessageBox* box = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (box = backend_.OpenMessageBox()) != nullptr; }));
  EXPECT_EQ(box->windowTitle(), QStringLiteral("Question"));
  EXPECT_EQ(box->text(), QStringLiteral("First line\nSecond line"));
  EXPECT_EQ(box->icon(), QMessageBox::Warning);
  QStringList captions;
  for (QAbstractButton* b : box->buttons()) captions << b->text();
  EXPECT_TRUE(captions.contains(QStringLiteral("&Yes")));
  EXPECT_TRUE(captions.contains(QStringLiteral("&No")));
  ASSERT_NE(box->defaultButton(), nullptr);
  EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("&No"));
  box->defaultButton()->click();
  EXPECT_TRUE(PumpUntil([&] { return answer.load() == button::No; }));

  // A box still open when the display shuts down answers "closed" instead of hanging.
  Do([&answer](WindowEngine&) { answer = MESSAGE("Again", "Question", {}, button::Yes | button::No); });
  ASSERT_TRUE(PumpUntil([&] { return backend_.OpenMessageBox() != nullptr; }));
  backend_.Shutdown();
  program_.join();
  EXPECT_EQ(answer.load(), 0);
}

TEST(PopupMenuText, EntriesSubmenusMarksAndNumbers) {
  App();
  QMenu menu;
  BuildPopupMenu(&menu, "&Insert|~&Change|-|{Sort|+By Name|-By Rates}|Last");
  const QList<QAction*> top = menu.actions();
  ASSERT_EQ(top.size(), 5);
  EXPECT_EQ(top[0]->text(), QStringLiteral("&Insert"));
  EXPECT_EQ(top[0]->data().toInt(), 1);
  EXPECT_FALSE(top[1]->isEnabled());
  EXPECT_TRUE(top[2]->isSeparator());
  ASSERT_NE(top[3]->menu(), nullptr);
  EXPECT_EQ(top[3]->text(), QStringLiteral("Sort"));
  const QList<QAction*> sort = top[3]->menu()->actions();
  ASSERT_EQ(sort.size(), 2);
  EXPECT_TRUE(sort[0]->isChecked());
  EXPECT_TRUE(sort[1]->isCheckable());
  EXPECT_FALSE(sort[1]->isChecked());
  EXPECT_EQ(sort[1]->data().toInt(), 4);
  EXPECT_EQ(top[4]->data().toInt(), 5);
}

// A sheet with two tabs, an entry and a button.
WindowSpec SheetWindow() {
  WindowSpec spec;
  spec.name = "P1$Sheet";
  spec.title = "Sheet";
  spec.attributes = window_attr::Resizable;
  spec.rect = {DefaultCoordinate, DefaultCoordinate, 200, 120};
  auto add = [&spec](ControlKind kind, int32_t number, Rect rect, const char* text, int32_t parent) {
    ControlSpec c;
    c.kind = kind;
    c.number = number;
    c.rect = rect;
    c.text = text;
    c.parent = parent;
    spec.controls.push_back(c);
  };
  add(ControlKind::Sheet, 1, {4, 4, 150, 80}, "", 0);
  add(ControlKind::Tab, 2, {}, "One", 1);
  add(ControlKind::Entry, 3, {10, 20, 60, 10}, "", 2);
  add(ControlKind::Tab, 4, {}, "Two", 1);
  add(ControlKind::Button, 5, {150, 100, 40, 14}, "OK", 0);
  return spec;
}

TEST_F(QtBackendTest, TabChoicesPlacementsToolboxAndBusyCursor) {
  StartProgram([this](WindowEngine& e) { Loop(e, SheetWindow()); });
  WindowView* view = WaitForView(0);
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return view->TopWidget()->isVisible(); }));

  // The person chooses the second tab: the program hears NewSelection of the sheet.
  auto* sheet = qobject_cast<QTabWidget*>(view->ControlWidget(1));
  ASSERT_NE(sheet, nullptr);
  sheet->setCurrentIndex(1);
  EXPECT_TRUE(SawEvent(event::NewSelection, 1));
  int32_t tab = 0;
  DoAndWait([&](WindowEngine& e) { tab = e.SelectedTab(1); });
  EXPECT_EQ(tab, 2);

  // Controls placed by the program move together; the client keeps a minimum size.
  const DialogUnits& units = view->Units();
  DoAndWait([](WindowEngine& e) {
    e.PlaceControls({{5, Rect{100, 90, 40, 14}}, {1, Rect{4, 4, 180, 70}}});
    e.SetSizeLimits(200, 120, 0, 0);
  });
  EXPECT_TRUE(PumpUntil([&] { return view->ControlWidget(5)->x() == units.ToPixelsX(100); }));
  EXPECT_EQ(view->ControlWidget(1)->width(), units.ToPixelsX(180));
  EXPECT_EQ(view->Client()->minimumWidth(), units.ToPixelsX(200));

  // The window goes where the program puts it.
  DoAndWait([](WindowEngine& e) {
    WindowPlacementView placement;
    placement.rect = Rect{30, 20, DefaultCoordinate, DefaultCoordinate};
    e.SetPlacement(placement);
  });
  EXPECT_TRUE(PumpUntil([&] { return view->TopWidget()->pos().x() == units.ToPixelsX(30); }));

  // The toolbox: its buttons post what their entries post.
  DoAndWait([](WindowEngine& e) {
    ToolboxView toolbox;
    toolbox.title = "Tools";
    toolbox.buttons.push_back({"Press OK", "", 5, event::Accepted, true, false});
    toolbox.buttons.push_back({"Off", "", 5, event::Accepted, false, false});
    e.ShowToolbox(toolbox);
  });
  ASSERT_TRUE(PumpUntil([&] { return view->Toolbox() != nullptr && view->Toolbox()->isVisible(); }));
  const QList<QToolButton*> buttons = view->Toolbox()->findChildren<QToolButton*>();
  ASSERT_EQ(buttons.size(), 2);
  EXPECT_FALSE(buttons[1]->isEnabled());
  buttons[0]->click();
  EXPECT_TRUE(SawEvent(event::Accepted, 5));

  // The wait cursor, while the program asks for it.
  DoAndWait([](WindowEngine& e) { e.SetBusyCursor(true); });
  EXPECT_TRUE(PumpUntil([] {
    return QApplication::overrideCursor() != nullptr &&
           QApplication::overrideCursor()->shape() == Qt::WaitCursor;
  }));
  DoAndWait([](WindowEngine& e) { e.SetBusyCursor(false); });
  EXPECT_TRUE(PumpUntil([] { return QApplication::overrideCursor() == nullptr; }));
  QTest::mouseClick(view->ControlWidget(5), Qt::LeftButton);
  DoAndWait([](WindowEngine& e) { e.PostEvent(event::CloseWindow); });
}

TEST_F(QtBackendTest, PopupMenuAnswersTheChosenEntry) {
  StartProgram([this](WindowEngine& e) { Loop(e, SheetWindow()); });
  WindowView* view = WaitForView(0);
  ASSERT_NE(view, nullptr);
  std::atomic<int32_t> chosen{-1};
  Do([&chosen](WindowEngine& e) { chosen = e.PopupAndWait("One|{More|Two|Three}", 10, 10); });
  QMenu* menu = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    return menu != nullptr;
  }));
  QAction* more = menu->actions().at(1);
  ASSERT_NE(more->menu(), nullptr);
  more->menu()->actions().at(1)->trigger();  // "Three"
  menu->close();
  EXPECT_TRUE(PumpUntil([&] { return chosen.load() == 3; }));
  // Closed without a choice: none.
  Do([&chosen](WindowEngine& e) { chosen = e.PopupAndWait("One|Two", DefaultCoordinate, DefaultCoordinate); });
  ASSERT_TRUE(PumpUntil([&] { return QApplication::activePopupWidget() != nullptr; }));
  QApplication::activePopupWidget()->close();
  EXPECT_TRUE(PumpUntil([&] { return chosen.load() == 0; }));
  DoAndWait([](WindowEngine& e) { e.PostEvent(event::CloseWindow); });
}

}  // namespace
}  // namespace mivo::qt
