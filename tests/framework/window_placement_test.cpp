// Window placement through the INI manager on real engine windows: saved when the window
// closes, restored when it opens again after a restart of the engine.
#include <filesystem>
#include <memory>
#include <string>

#include "framework/ini_file.h"
#include "framework/window_placement.h"
#include "tests/framework/window_support.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_folder.h"

namespace mivo {
namespace {

using testing::MakeControl;

WindowSpec Window(bool resizable) {
  WindowSpec spec;
  spec.name = "P1$Window";
  spec.attributes = resizable ? window_attr::Resizable : 0;
  spec.rect = {DefaultCoordinate, DefaultCoordinate, 200, 100};
  spec.controls.push_back(MakeControl(ControlKind::Button, 1, {10, 80, 40, 14}, "OK"));
  return spec;
}

// One run of the program: an engine, a window, and what the person did to it.
struct Session {
  HeadlessBackend backend;
  std::unique_ptr<WindowEngine> engine;
  std::unique_ptr<WindowEngine::MainThread> main;
  WindowHandle window = 0;

  explicit Session(bool resizable) {
    engine = std::make_unique<WindowEngine>(backend, WindowEngine::Options{true, true});
    main = std::make_unique<WindowEngine::MainThread>(*engine);
    window = engine->Open(Window(resizable));
  }
  // Lets the engine take the person's input (no event is left for the program).
  void Settle() {
    engine->PostEvent(event::Notify);
    while (engine->AcceptNext(0) && engine->CurrentEvent() != event::Notify) {
    }
  }
  ~Session() {
    main.reset();
    engine.reset();
  }
};

class PlacementTest : public ::testing::Test {
 protected:
  std::string IniFile() const { return folder_.File("mivo.INI"); }
  testing::TempFolder folder_;
};

TEST_F(PlacementTest, PositionSizeAndMaximisedStateSurviveARestart) {
  {
    Session first(true);
    INIClass ini;
    ini.Init(IniFile());
    TopWindowPlacement placement;
    ini.Fetch("BrowseData", placement);  // nothing saved yet: the design stays
    EXPECT_EQ(placement.Width(), 200);
    first.backend.Move(first.window, 30, 40);
    first.backend.Resize(first.window, 260, 150);
    first.Settle();
    ini.Update("BrowseData", placement);
    ini.Kill();
  }
  const std::string text = testing::ReadAll(IniFile());
  EXPECT_NE(text.find("XPos=30"), std::string::npos) << text;
  EXPECT_NE(text.find("Width=260"), std::string::npos) << text;
  {
    Session second(true);
    INIClass ini;
    ini.Init(IniFile());
    TopWindowPlacement placement;
    ini.Fetch("BrowseData", placement);
    const HeadlessBackend::ShownWindow shown = second.backend.Window(second.window);
    EXPECT_EQ(shown.placement.rect.x, 30);
    EXPECT_EQ(shown.placement.rect.y, 40);
    EXPECT_EQ(shown.placement.rect.width, 260);
    EXPECT_EQ(shown.placement.rect.height, 150);
    EXPECT_FALSE(shown.placement.maximized);
    // Maximised now: the position saved before stays in the file.
    second.backend.Maximize(second.window);
    second.Settle();
    ini.Update("BrowseData", placement);
    ini.Kill();
  }
  {
    Session third(true);
    INIClass ini;
    ini.Init(IniFile());
    TopWindowPlacement placement;
    ini.Fetch("BrowseData", placement);
    EXPECT_TRUE(third.backend.Window(third.window).placement.maximized);
    EXPECT_EQ(third.engine->Placement().rect.x, 30);
    ini.Kill();
  }
}

TEST_F(PlacementTest, MinimisedWindowsWriteNothingAndFixedOnesNoSize) {
  {
    Session session(false);
    INIClass ini;
    ini.Init(IniFile());
    TopWindowPlacement placement;
    session.backend.Move(session.window, 5, 6);
    session.Settle();
    ini.Update("UpdateData", placement);
    session.backend.Iconize(session.window);
    session.backend.Move(session.window, 99, 99);
    session.Settle();
    ini.Update("UpdateData", placement);  // minimised: the file keeps 5, 6
    ini.Kill();
  }
  const std::string text = testing::ReadAll(IniFile());
  EXPECT_NE(text.find("XPos=5"), std::string::npos) << text;
  EXPECT_EQ(text.find("XPos=99"), std::string::npos) << text;
  EXPECT_EQ(text.find("Width"), std::string::npos) << text;
}

}  // namespace
}  // namespace mivo
