// The update form of DATA on a real X server (a virtual one this test starts itself): typed
// into, saved, changed and deleted through its widgets, and its window placement kept in the
// INI file from one run of the program to the next. Skipped when Xvfb is not installed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>


#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/dictionary.h"
#include "framework/ini_file.h"
#include "resources/resources.h"
#include "runtime/display/qt/dialog_units.h"
#include "runtime/display/qt/gui_dispatcher.h"
#include "runtime/display/qt/qt_backend.h"
#include "runtime/display/qt/window_view.h"
#include "runtime/window/engine.h"
#include "tests/app/update_form.h"
#include "tests/support/temp_folder.h"
#include "tests/support/virtual_screen.h"

namespace mivo::app {
namespace {

using namespace mivo::app::form_testing;  // NOLINT: the form under test and its controls

using mivo::testing::VirtualScreen;

// Pumps the GUI thread until `done` holds or ten seconds pass.
bool PumpUntil(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class FormOnScreen : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!VirtualScreen::Installed()) return;
    screen_ = new VirtualScreen;
    if (!screen_->Start()) return;
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    static int argc = 1;
    static char name[] = "app_update_form_xvfb_tests";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);
    resources::RegisterProgramResources();
  }
  static void TearDownTestSuite() {
    delete app_;  // before its X server goes
    app_ = nullptr;
    delete screen_;
    screen_ = nullptr;
  }

  void SetUp() override {
    if (!VirtualScreen::Installed()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_NE(app_, nullptr) << "the virtual X server did not start";
  }

  // One run of the program: the form with `request` on a program thread, the person's
  // `actions` on the GUI thread; the records of DATA afterwards are in `records`.
  struct Run {
    uint8_t response = 0;
    std::vector<std::string> records;
  };
  Run RunProgram(uint8_t request, const std::string& fetchCompany,
                 const std::function<void(qt::QtBackend&, qt::WindowView&)>& actions) {
    Run run;
    qt::QtBackend backend;
    WindowEngine engine(backend);
    std::atomic<bool> done{false};
    std::thread program([&] {
      {
        WindowEngine::MainThread main(engine);
        SetDataFolder(folder_.Path());
        GlobalErrors.Init();
        DctInit();
        INIClass ini;
        ini.Init(folder_.File("mivo.INI"));
        Relate_DATA->Open();
        DATA.Current().ClearRecord();
        if (!fetchCompany.empty()) {
          FieldFromText(DATA.Current().Field(DAT_COMPANY), fetchCompany);
          Access_DATA->Fetch(DAT_KeyCompany());
        }
        UpdateForm form(request);
        form.ini = &ini;
        run.response = form.Run();
        Access_DATA->SetSequence(&DAT_KeyCompany());
        while (Access_DATA->TryNext() == LevelBenign) {
          run.records.push_back(Trimmed(DAT_Record().COMPANY, 20) + "/" +
                                Trimmed(DAT_Record().RATES, 20));
        }
        Relate_DATA->Close();
        ini.Kill();
        DctKill();
        GlobalErrors.Kill();
        SetDataFolder("");
      }
      done = true;
    });
    if (request == DeleteRecord) {
      // No window: the relation manager asks before it deletes, and the person confirms.
      EXPECT_TRUE(PumpUntil([&] { return backend.OpenMessageBox() != nullptr || done; }));
      if (QMessageBox* box = backend.OpenMessageBox()) {
        confirmTitle_ = box->windowTitle().toStdString();
        if (QAbstractButton* yes = ButtonOf(box, "&Yes")) QTest::mouseClick(yes, Qt::LeftButton);
      }
      EXPECT_TRUE(backend.Windows().empty());
    } else if (actions) {
      EXPECT_TRUE(PumpUntil([&] { return !backend.Windows().empty() || done; }));
      if (!backend.Windows().empty()) {
        qt::WindowView* view = backend.View(backend.Windows().front());
        if (view != nullptr) actions(backend, *view);
      }
    }
    EXPECT_TRUE(PumpUntil([&] { return done.load(); })) << "the form did not close";
    backend.Shutdown();
    program.join();
    return run;
  }

  static QAbstractButton* ButtonOf(QMessageBox* box, const char* caption) {
    for (QAbstractButton* b : box->buttons()) {
      if (b->text() == QString::fromUtf8(caption)) return b;
    }
    return nullptr;
  }

  static void Type(qt::WindowView& view, int32_t control, const QString& text) {
    auto* edit = qobject_cast<QLineEdit*>(view.ControlWidget(control));
    ASSERT_NE(edit, nullptr);
    QTest::mouseClick(edit, Qt::LeftButton);
    edit->selectAll();
    QTest::keyClicks(edit, text);
  }
  static void Press(qt::WindowView& view, int32_t control) {
    auto* button = qobject_cast<QPushButton*>(view.ControlWidget(control));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
  }

  std::string confirmTitle_;
  static inline VirtualScreen* screen_ = nullptr;
  static inline QApplication* app_ = nullptr;
  mivo::testing::TempFolder folder_;
};

TEST_F(FormOnScreen, InsertChangeDeleteAndThePlacementSurvivesARestart) {
  QPoint placedAt;
  QSize placedSize;
  // 1. Insert: the person moves and widens the form, types a company and presses OK.
  Run inserted = RunProgram(InsertRecord, "", [&](qt::QtBackend&, qt::WindowView& view) {
    QWidget* top = view.TopWidget();
    ASSERT_TRUE(PumpUntil([&] { return top->isVisible(); }));
    top->move(120, 90);
    top->resize(top->width() + 80, top->height() + 40);
    ASSERT_TRUE(PumpUntil([&] { return top->pos() == QPoint(120, 90); }));
    placedAt = top->pos();
    placedSize = view.Client()->size();
    Type(view, kCompany, "Zeta");
    Type(view, kRates, "4%");
    Press(view, kOk);
  });
  EXPECT_EQ(inserted.response, RequestCompleted);
  EXPECT_EQ(inserted.records, std::vector<std::string>{"Zeta/4%"});

  // 2. Change, after a restart: the form opens where it was left; closing it changed asks
  // "Save Record" and Yes saves.
  bool askedToSave = false;
  Run changed = RunProgram(ChangeRecord, "Zeta", [&](qt::QtBackend& backend, qt::WindowView& view) {
    QWidget* top = view.TopWidget();
    // Dialog units and pixels round differently: a pixel or two either way.
    EXPECT_TRUE(PumpUntil([&] {
      return std::abs(top->pos().x() - placedAt.x()) <= 4 &&
             std::abs(top->pos().y() - placedAt.y()) <= 4;
    })) << top->pos().x() << "," << top->pos().y();
    EXPECT_TRUE(PumpUntil([&] {
      return std::abs(view.Client()->width() - placedSize.width()) <= 8 &&
             std::abs(view.Client()->height() - placedSize.height()) <= 8;
    })) << view.Client()->width() << "x" << view.Client()->height();
    auto* company = qobject_cast<QLineEdit*>(view.ControlWidget(kCompany));
    ASSERT_TRUE(PumpUntil([&] { return company->text() == "Zeta"; }));
    Type(view, kRates, "6%");
    top->close();
    ASSERT_TRUE(PumpUntil([&] { return backend.OpenMessageBox() != nullptr; }));
    QMessageBox* box = backend.OpenMessageBox();
    askedToSave = box->windowTitle() == "Save Record";
    QAbstractButton* yes = ButtonOf(box, "&Yes");
    ASSERT_NE(yes, nullptr);
    QTest::mouseClick(yes, Qt::LeftButton);
  });
  EXPECT_TRUE(askedToSave);
  EXPECT_EQ(changed.response, RequestCompleted);
  EXPECT_EQ(changed.records, std::vector<std::string>{"Zeta/6%"});

  // 3. Delete: the form never shows; the person confirms the delete.
  Run deleted = RunProgram(DeleteRecord, "Zeta", nullptr);
  EXPECT_EQ(confirmTitle_, "Confirm Delete");
  EXPECT_EQ(deleted.response, RequestCompleted);
  EXPECT_TRUE(deleted.records.empty());
}

}  // namespace
}  // namespace mivo::app
