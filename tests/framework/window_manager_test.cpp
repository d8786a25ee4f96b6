// The window manager's life and dispatch on a plain window: the first Sized event, Run after
// a failed Init, Kill called twice, buttons with a fixed response, browses on the window and
// the assertions that guard calls made in the wrong order.
#include <vector>

#include "framework/error_manager.h"
#include "framework/toolbar.h"
#include "framework/window_manager.h"
#include "runtime/window/event_codes.h"
#include "tests/framework/window_support.h"

namespace mivo {
namespace {

using testing::MakeControl;
using testing::WindowAssertions;

constexpr int32_t kList = 1;
constexpr int32_t kClose = 2;
constexpr int32_t kSheet = 3;

// A list, a Close button and a sheet; attributes are passed straight to the spec.
WindowSpec PlainWindow(uint32_t attributes = 0) {
  WindowSpec spec;
  spec.name = "P1$Window";
  spec.title = "Plain";
  spec.attributes = attributes;
  spec.rect = {0, 0, 200, 100};
  spec.controls.push_back(MakeControl(ControlKind::List, kList, {4, 4, 150, 60}));
  spec.controls.push_back(MakeControl(ControlKind::Button, kClose, {150, 80, 40, 14}, "Close"));
  spec.controls.push_back(MakeControl(ControlKind::Sheet, kSheet, {0, 0, 10, 10}));
  return spec;
}

// A browse that notes what the window manager asks of it.
class NotingBrowse : public WindowBrowse {
 public:
  // Reports a range change (1) once for each count left in rangeChanges, decrementing it, and
  // returns 0 after that.
  uint8_t ApplyRange() override { return rangeChanges > 0 ? (--rangeChanges, 1) : 0; }
  void Kill() override { calls.push_back("Kill"); }
  uint8_t ResetSort(uint8_t force) override {
    // The force argument is appended to the name, giving entries such as "ResetSort0".
    calls.push_back("ResetSort" + std::to_string(force));
    return 0;
  }
  void SetAlerts() override { calls.push_back("SetAlerts"); }
  uint8_t TakeEvent() override {
    ++events;
    return 0;
  }
  void UpdateViewRecord() override { calls.push_back("UpdateViewRecord"); }
  void UpdateWindow() override { calls.push_back("UpdateWindow"); }
  int32_t ListControl() const override { return kList; }
  void SetSelecting(uint8_t selecting) override { this->selecting = selecting; }

  std::vector<std::string> calls;
  int events = 0;
  int rangeChanges = 0;
  uint8_t selecting = 0;
};

class PlainWindowManager : public WindowManager {
 public:
  explicit PlainWindowManager(uint32_t attributes = 0, bool failInit = false)
      : attributes_(attributes), failInit_(failInit) {}

  // Request is set before the base Init runs. A failure from the base Init is returned as is. With
  // failInit_ set, LevelNotify is returned before any window is opened. Otherwise the window is
  // opened and Close is registered to answer RequestCancelled along with the browse.
  uint8_t Init() override {
    Request = request;
    if (const uint8_t result = WindowManager::Init(); result != LevelBenign) return result;
    if (failInit_) return LevelNotify;
    WindowEngine::Current()->Open(PlainWindow(attributes_));
    Opened = 1;
    AddItem(kClose, RequestCancelled);
    AddItem(browse);
    return LevelBenign;
  }
  uint8_t Kill() override {
    ++kills;
    return WindowManager::Kill();
  }
  void Reset(uint8_t force) override {
    ++resets;
    WindowManager::Reset(force);
  }

  uint8_t request = 0;
  NotingBrowse browse;
  int resets = 0;
  int kills = 0;

 private:
  uint32_t attributes_;
  bool failInit_;
};

using WindowManagerTest = testing::WindowTest;

TEST_F(WindowManagerTest, FirstSizedEventCausesNoResetLaterOnesDo) {
  // The FirstSized bit of Inited shows the opening events have been handled. Resets counted at
  // that moment belong to opening alone, and the resize and Close click come only after it.
  PlainWindowManager window(window_attr::Immediate | window_attr::Resizable);
  uint8_t response = 0;
  int resetsAfterOpening = -1;
  WithPerson([&] { response = window.Run(); },
             [&](WindowHandle w) {
               // OpenWindow and the first Sized are handled before any input.
               ASSERT_TRUE(WaitFor([&] { return (window.Inited & inited::FirstSized) != 0; }));
               resetsAfterOpening = window.resets;
               backend_.Resize(w, 300, 150);
               backend_.Click(w, kClose);
             });
  EXPECT_EQ(resetsAfterOpening, 1);  // Open's own reset only
  EXPECT_EQ(window.resets, 2);       // and one for the person's resize
  EXPECT_EQ(response, RequestCancelled);
}

// Run on a failed Init still calls Kill once, marks the manager Dead and leaves no window open.
TEST_F(WindowManagerTest, RunAfterAFailedInitKillsAndAnswersCancelled) {
  PlainWindowManager window(0, true);
  EXPECT_EQ(window.Run(), RequestCancelled);
  EXPECT_EQ(window.kills, 1);
  EXPECT_EQ(window.Dead, 1);
  EXPECT_TRUE(backend_.OpenWindows().empty());
  EXPECT_EQ(window.Kill(), LevelNotify);  // a second Kill does nothing
  window.Ask();                           // nor does Ask after Kill
}

TEST_F(WindowManagerTest, ButtonsCloseWithTheirResponseAndBrowsesTakeEveryEvent) {
  PlainWindowManager window;
  // SelectRecord as the request makes the browse's selecting flag 1. The expected two resets are
  // opening's reset plus the one from the first event's range change. The browse is asked for
  // ResetSort(0), then UpdateWindow, and its Kill comes last.
  window.request = SelectRecord;
  window.browse.rangeChanges = 1;  // the first event changes the range: one extra reset
  uint8_t response = 0;
  WithPerson([&] { response = window.Run(); },
             [&](WindowHandle w) { backend_.Click(w, kClose); });
  EXPECT_EQ(response, RequestCancelled);
  EXPECT_EQ(window.browse.selecting, 1);
  EXPECT_GE(window.browse.events, 1);
  EXPECT_EQ(window.resets, 2);
  ASSERT_GE(window.browse.calls.size(), 3u);
  EXPECT_EQ(window.browse.calls[0], "ResetSort0");
  EXPECT_EQ(window.browse.calls[1], "UpdateWindow");
  EXPECT_EQ(window.browse.calls.back(), "Kill");
}

TEST_F(WindowManagerTest, ChoosingAnotherTabResetsTheWindow) {
  PlainWindowManager window;
  WithPerson([&] { window.Run(); },
             [&](WindowHandle w) {
               // The test waits for opening's reset first, so the reset from choosing tab 2 of the
               // sheet is counted on its own.
               ASSERT_TRUE(WaitFor([&] { return window.resets == 1; }));
               backend_.ChooseTab(w, kSheet, 2);
               backend_.Click(w, kClose);
             });
  EXPECT_EQ(window.resets, 2);
}

TEST_F(WindowManagerTest, CallsInTheWrongOrderAreAssertions) {
  // Each case calls a fresh WindowManager that was never initialised. It expects ProgramTerminated
  // to be thrown and WindowAssertions::module to name "abwindow". The module is cleared first so a
  // value left by an earlier case cannot pass. The browse and form are static, so they outlive the
  // lambda call.
  const struct {
    const char* what;
    std::function<void(WindowManager&)> call;
  } cases[] = {
      {"button before Init", [](WindowManager& w) { w.AddItem(5, RequestCompleted); }},
      {"browse before Init",
       [](WindowManager& w) {
         static NotingBrowse browse;
         w.AddItem(browse);
       }},
      {"form toolbar without toolbar",
       [](WindowManager& w) {
         static ToolbarUpdateClass form;
         w.AddItem(form);
       }},
      {"PrimeUpdate without a primary file", [](WindowManager& w) { w.PrimeUpdate(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WindowAssertions::module.clear();
    WindowManager window;
    EXPECT_THROW(c.call(window), ProgramTerminated);
    EXPECT_EQ(WindowAssertions::module, "abwindow");
  }
}

}  // namespace
}  // namespace mivo
