// The report classes over a real WMK file on the headless display: the progress of a process
// class, the report manager's timer batches adapting to their time slice, an empty file, the
// pages printed without the preview, and the preview window paged, zoomed and tiled by a
// person, with its pages-to-print list.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "framework/browse_step.h"
#include "framework/report_manager.h"
#include "framework/report_preview.h"
#include "framework/report_preview_windows.h"
#include "framework/report_process.h"
#include "runtime/report/page_files.h"
#include "runtime/report/report.h"
#include "runtime/window/event_codes.h"
#include "runtime/window/key_codes.h"
#include "tests/framework/file_fixture.h"
#include "tests/framework/report_support.h"
#include "tests/support/wait_for.h"
#include "tools/descbuild/description_source.h"

namespace mivo {
namespace {

using testing::SetLong;
using testing::SetText;
using testing::WaitFor;

// --- Pages to print and zoom presets ---------------------------------------------------------

TEST(PagesToPrintTest, RangesPagesAndJunk) {
  // A page list is a comma list of single pages and from-to ranges. Per these cases, a reversed
  // range, an open range, a range starting at 0, a non-number or a number too large for the field
  // selects nothing, and the remaining valid parts still count.
  struct Case {
    const char* text;
    std::vector<int32_t> selected;  // among pages 1..8
  } cases[] = {
      {"1-3,5", {1, 2, 3, 5}},
      {"3-1", {}},
      {"", {}},
      {"7", {7}},
      {"x,2-y,4,-3,0-2,5-", {4}},
      {"2 - 3, 6", {2, 3, 6}},  // blanks around the numbers are allowed
      {"1-2,2-3,,8", {1, 2, 3, 8}},
      {"99999999999", {}},
  };
  // Pages 1 to 8 are asked one at a time, so overlapping ranges such as "1-2,2-3" still give each
  // page once.
  for (const Case& c : cases) {
    std::vector<int32_t> selected;
    for (int32_t page = 1; page <= 8; ++page) {
      if (PageListSelects(c.text, page)) selected.push_back(page);
    }
    EXPECT_EQ(selected, c.selected) << '"' << c.text << '"';
  }
}

// Seven presets are read. Percentile2Idx gives a one-based index, so TilePages is 1 and 75 is 4; a
// value with no preset gives 8, one past the table. Idx2Percentile(0) stands for the user's own
// percentage.
TEST(ZoomPresetTest, TableReadIntoTheZoomQueue) {
  std::vector<std::string> pages;
  PrintPreviewClass preview;
  preview.Init(pages);
  ASSERT_EQ(preview.ZoomQueue->size(), 7u);
  EXPECT_EQ((*preview.ZoomQueue)[0].MenuText, "Tile pages");
  EXPECT_EQ((*preview.ZoomQueue)[0].StatusText, "Zoom: Tile Pages");
  EXPECT_EQ((*preview.ZoomQueue)[1].Zoom, zoom::PageWidth);
  EXPECT_EQ((*preview.ZoomQueue)[6].MenuText, "300% Zoom");
  EXPECT_EQ(preview.Percentile2Idx(125), 8);  // no preset
  EXPECT_EQ(preview.Percentile2Idx(zoom::TilePages), 1);
  EXPECT_EQ(preview.Percentile2Idx(75), 4);
  EXPECT_EQ(preview.Idx2Percentile(7), 300);
  preview.UserPercentile = 125;
  EXPECT_EQ(preview.Idx2Percentile(0), 125);
  // Kill is called twice; the second call must be harmless.
  preview.Kill();
  preview.Kill();
}

// --- The time slice --------------------------------------------------------------------------

TEST(TimeSliceTest, DoublesUnderEightyPercentHalvesOverOneHundredFifty) {
  // Worked cases against a slice of 100: below 50, the batch doubles and the call returns true.
  // From 50 to 79 it doubles and returns false (4 at 50 gives 8). From 80 to 150 the batch is
  // kept. Above 150 it halves with integer division, so 7 at 200 gives 3. It never drops below 1,
  // so 1 at 400 stays 1.
  struct Case {
    int32_t perCycle;
    int64_t elapsed;  // hundredths, of a slice of 100
    int32_t after;
    bool goOn;
  } cases[] = {
      {1, 0, 2, true},     {1, 49, 2, true},    {4, 50, 8, false},  {4, 79, 8, false},
      {4, 80, 4, false},   {4, 150, 4, false},  {4, 151, 2, false}, {1, 400, 1, false},
      {7, 200, 3, false},
  };
  for (const Case& c : cases) {
    ReportManager manager;
    manager.RecordsPerCycle = c.perCycle;
    EXPECT_EQ(manager.AdaptToTimeSlice(c.elapsed), c.goOn) << c.perCycle << " " << c.elapsed;
    EXPECT_EQ(manager.RecordsPerCycle, c.after) << c.perCycle << " " << c.elapsed;
  }
}

// --- Runs over a real file -------------------------------------------------------------------

desc::StructureDesc OneLineReport() {
  // The report has one detail band holding a single string bound to PAR:NAME. If parsing fails,
  // the EXPECT reports the first error and an empty structure is returned.
  descbuild::DescriptionModule module;
  std::vector<std::string> errors;
  const bool ok = descbuild::ParseDescriptionSource(
      "module \"test$test\"\n"
      "report \"T$Report\" \"Names\"\n"
      "  at 1000 1000 6000 9000\n"
      "  font \"Arial\" 10\n"
      "  unit thousandths\n"
      "  detail ?Detail at * * 6000 300\n"
      "    string ?PAR:NAME at 50 50 3000 170 picture @s20 use PAR:NAME\n"
      "  end\n"
      "end\n",
      "test.desc", &module, &errors);
  EXPECT_TRUE(ok) << (errors.empty() ? "" : errors.front());
  return module.structures.empty() ? desc::StructureDesc{} : module.structures.front();
}

// The progress window's text control that the process writes its "N% Complete" text to.
constexpr int32_t kPctText = 2;

class ReportRunTest : public testing::RelatedFilesTest {
 protected:
  // The report's PAR:NAME is read from field 2 of the parent's current record each time a line is
  // printed.
  ReportRunTest() : view_(views::ViewDeclaration(parent_)), report_(OneLineReport()) {
    report_.BindUse("PAR:NAME", [this] { return FieldToText(parent_.Current().Field(2)); });
  }
  // Page files a run left behind are discarded, so each test starts with none.
  ~ReportRunTest() override { report::DiscardPageFiles(report::TemporaryPageFiles()); }

  // Parents 1..count named "A000".."A999", "B000" ... in id order.
  void Store(int count) {
    files::Create(parent_);
    files::Open(parent_, 0x42);
    files::Stream(parent_);  // one flush at the end, not one per record
    for (int id = 1; id <= count; ++id) {
      parent_.ClearRecord();
      SetLong(parent_, 1, id);
      const int n = id - 1;
      // The name comes from n = id - 1: a letter from n / 1000 and three digits from n % 1000. For
      // example, id 1 gives "A000" and id 1234 (n 1233) gives "B" plus "1233".substr(1), which is
      // "B233".
      SetText(parent_, 2, std::string(1, char('A' + n / 1000 % 26)) + std::to_string(1000 + n % 1000).substr(1));
      files::Add(parent_);
    }
    files::Flush(parent_);
    files::Close(parent_);
  }

  views::View view_;
  report::Report report_;
};

// A report whose records each take `cost` hundredths of the virtual clock; the records per
// cycle after each timer event are kept.
class TimedProcess : public ProcessClass {
 public:
  TimedProcess(report::Report& report, int64_t cost) : report_(report), cost_(cost) {}
  uint8_t TakeRecord() override {
    // The virtual clock moves by the record's cost before its line is printed, so the time a batch
    // takes equals the records per cycle times the cost.
    WindowEngine::Current()->AdvanceClock(cost_);
    report_.Print(1);
    return ProcessClass::TakeRecord();
  }
  report::Report& report_;
  int64_t cost_;
};

class TimedReport : public ReportManager {
 public:
  // The clock is moved one tick when the window opens and again after each timer event, so the
  // next timer event is due. RecordsPerCycle and RecordsProcessed are recorded once the base class
  // has handled the timer event.
  uint8_t TakeWindowEvent() override {
    WindowEngine& engine = *WindowEngine::Current();
    if (engine.CurrentEvent() == event::OpenWindow) engine.AdvanceClock(1);  // the first tick
    // Whether this is a timer event is read before the base class handles it, so the values
    // recorded belong to this event.
    const bool timer = engine.CurrentEvent() == event::Timer;
    const uint8_t result = ReportManager::TakeWindowEvent();
    if (timer) {
      perCycle.push_back(RecordsPerCycle);
      processed.push_back(Process->RecordsProcessed);
      engine.AdvanceClock(1);  // the next tick is due
    }
    return result;
  }
  std::vector<int32_t> perCycle;
  std::vector<int32_t> processed;
};

struct RunResult {
  uint8_t response = 0;
  std::vector<int32_t> perCycle, processed;
  size_t pages = 0;
  std::string pctText;
};

TEST_F(ReportRunTest, RecordsPerCycleFollowTheTimeSlice) {
  Store(600);
  ASSERT_EQ(relateParent_.Open(), LevelBenign);
  struct Case {
    int64_t cost;
    int32_t startPerCycle;
    std::vector<int32_t> perCycle;  // after the first events
  } cases[] = {
      // One hundredth a record: doubling within the first event while under half the slice,
      // then 128 records (128 hundredths) a pass: between 80 % and 150 %, kept.
      {1, 1, {128, 128, 128}},
      {2, 1, {64, 64, 64}},
      // Three seconds a record: halved each event down to one.
      {300, 8, {4, 2, 1, 1}},
  };
  for (const Case& c : cases) {
    TimedProcess process(report_, c.cost);
    TimedReport manager;
    // The qualified call runs only the window manager's Init. The report-specific Init, with the
    // process and the report, follows once the progress window is open.
    ASSERT_EQ(manager.WindowManager::Init(), LevelBenign);
    manager.Errors = &errors_;
    engine_.Open(testing::ProgressWindowSpec());
    uint8_t percent = 0;
    process.Init(view_, relateParent_, kPctText, &percent);
    process.AddSortOrder(&parent_.Key(2));
    manager.Init(process, report_, nullptr);
    // Each case's starting batch size is set after Init and before Ask runs the report.
    manager.RecordsPerCycle = c.startPerCycle;
    manager.Ask();
    // A run may have more timer events than the case lists, so only the first ones are compared.
    ASSERT_GE(manager.perCycle.size(), c.perCycle.size()) << c.cost;
    for (size_t i = 0; i < c.perCycle.size(); ++i) {
      EXPECT_EQ(manager.perCycle[i], c.perCycle[i]) << "cost " << c.cost << " event " << i + 1;
    }
    EXPECT_EQ(manager.Response, RequestCompleted);
    EXPECT_EQ(process.RecordsProcessed, 600);
    EXPECT_EQ(percent, 100);
    manager.Kill();
    // The report is closed if it is still open, so the next case starts with it closed.
    if (report_.IsOpen()) report_.Close();
  }
}

// Without a step class, the process counts the records to process (250). With a step class on the
// name field, it has no count (0) and the percentage still has to rise steadily from near 0 to
// near 100.
TEST_F(ReportRunTest, ProgressByRecordCountAndByStepClass) {
  Store(250);
  ASSERT_EQ(relateParent_.Open(), LevelBenign);
  engine_.Open(testing::ProgressWindowSpec());
  for (const bool byStep : {false, true}) {
    ProcessClass process;
    StepStringClass step;
    step.Init(step_control::Alpha | step_control::Digits, step_lookup::Runtime);
    uint8_t percent = 0;
    process.Init(view_, relateParent_, kPctText, &percent, byStep ? &step : nullptr,
                 parent_.Current().Field(2));
    process.AddSortOrder(&parent_.Key(2));
    process.Reset();
    EXPECT_EQ(process.RecordsToProcess, byStep ? 0 : 250);
    std::vector<int> seen;
    while (process.Next(1) == LevelBenign) seen.push_back(percent);
    EXPECT_EQ(process.RecordsProcessed, 250);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << byStep;
    EXPECT_LE(seen.front(), 2) << byStep;
    EXPECT_GE(seen.back(), 99) << byStep;
    EXPECT_EQ(engine_.Text(kPctText), std::to_string(percent) + "% Complete");
    process.Kill();
    // Kill is called twice; the second call must be harmless.
    process.Kill();
  }
}

// With no records, one box says so, OpenFailed is set, the report is never opened, and no page
// file is made.
TEST_F(ReportRunTest, AnEmptyFileSaysSoAndPrintsNothing) {
  Store(0);
  ASSERT_EQ(relateParent_.Open(), LevelBenign);
  ProcessClass process;
  TimedReport manager;
  PrintPreviewClass preview;
  ASSERT_EQ(manager.WindowManager::Init(), LevelBenign);
  manager.Errors = &errors_;
  const WindowHandle progress = engine_.Open(testing::ProgressWindowSpec());
  process.Init(view_, relateParent_, kPctText);
  process.AddSortOrder(&parent_.Key(2));
  manager.Init(process, report_, &preview);
  // Ok dismisses the "no records" box.
  backend_.ScriptAnswers({button::Ok});
  manager.Ask();
  engine_.Close(progress);
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("There are no records available to process."), std::string::npos);
  EXPECT_EQ(manager.OpenFailed, 1);
  EXPECT_FALSE(report_.IsOpen());
  EXPECT_EQ(report_.PageNumber(), 0);
  EXPECT_TRUE(report::TemporaryPageFiles().empty());
  manager.Kill();
}

TEST_F(ReportRunTest, SkipPreviewPrintsWithoutShowingThePreview) {
  Store(40);
  ASSERT_EQ(relateParent_.Open(), LevelBenign);
  TimedProcess process(report_, 0);
  TimedReport manager;
  PrintPreviewClass preview;
  ASSERT_EQ(manager.WindowManager::Init(), LevelBenign);
  manager.Errors = &errors_;
  engine_.Open(testing::ProgressWindowSpec());
  process.Init(view_, relateParent_, kPctText);
  process.AddSortOrder(&parent_.Key(2));
  manager.Init(process, report_, &preview);
  // The preview is supplied but SkipPreview is set, so the pages should go straight to printing
  // with no extra window.
  manager.SkipPreview = 1;
  backend_.ScriptAnswers({button::Ok});
  const size_t windowsBefore = backend_.WindowsCreated();
  manager.Ask();
  EXPECT_EQ(manager.Response, RequestCompleted);
  // No window opened besides the progress window; the pages went to the printer at once
  // (this machine's engine has none, which it says).
  EXPECT_EQ(backend_.WindowsCreated(), windowsBefore);
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "There is no printer to print the report on.");
  EXPECT_EQ(manager.Printed, 0);
  // The page files are gone once printed (or not).
  EXPECT_TRUE(report::TemporaryPageFiles().empty());
  manager.Kill();
}

// --- The preview window ----------------------------------------------------------------------

class PreviewTest : public testing::ManagerTest {
 protected:
  // `count` pages, one line each.
  void MakePages(int count) {
    // The report writes its pages to pages_. EndPage comes between prints but not after the last
    // one, and Close ends the last page, so count lines give exactly count pages.
    report::Report report(OneLineReport());
    report.BindUse("PAR:NAME", [] { return std::string("A name"); });
    report.SetPreview(&pages_);
    report.Open();
    for (int i = 0; i < count; ++i) {
      report.Print(1);
      if (i + 1 < count) report.EndPage();
    }
    report.Close();
    ASSERT_EQ(pages_.size(), static_cast<size_t>(count));
  }
  // The person's thread is joined before the preview is killed, so nothing acts on a preview that
  // has already been taken down.
  ~PreviewTest() override {
    if (driver_.joinable()) driver_.join();
    preview_.Kill();
    report::DiscardPageFiles(report::TemporaryPageFiles());
  }

  // Polls the open windows until one has this title and returns its handle. If several match, the
  // last one wins; if WaitFor gives up, it returns 0.
  WindowHandle Find(const std::string& title) {
    WindowHandle found = 0;
    WaitFor([&] {
      for (WindowHandle w : backend_.OpenWindows()) {
        if (backend_.Window(w).title == title) found = w;
      }
      return found != 0;
    });
    return found;
  }
  std::string Status(WindowHandle w, int zone) {
    auto texts = backend_.Window(w).statusTexts;
    // A zone that has never been set reads as an empty string.
    return texts.count(zone) ? texts[zone] : std::string();
  }
  // Waits until zone `zone` of the preview's status bar shows `text`.
  bool StatusBecomes(WindowHandle w, int zone, const std::string& text) {
    return WaitFor([&] { return Status(w, zone) == text; });
  }
  // The page images on show: page number (from the tip) -> control view.
  std::map<int, ControlView> Images(WindowHandle w) {
    std::map<int, ControlView> images;
    const auto shown = backend_.Window(w);
    for (const ControlSpec& spec : shown.spec.controls) {
      if (spec.kind != ControlKind::Image) continue;
      auto view = shown.controls.find(spec.number);
      // The page number is taken from each image control's tip after its first five characters.
      if (view != shown.controls.end()) images[std::stoi(spec.tip.substr(5))] = view->second;
    }
    return images;
  }
  // Runs Display on this thread while `person` acts on another.
  uint8_t Display(std::function<void()> person, int16_t zoomValue = zoom::PageWidth) {
    // Display blocks this thread until the preview closes, so the person's actions run on their
    // own thread, which is joined afterward.
    driver_ = std::thread(std::move(person));
    const uint8_t result = preview_.Display(zoomValue, 1, 1, 1);
    driver_.join();
    return result;
  }

  std::vector<std::string> pages_;
  PrintPreviewClass preview_;
  std::thread driver_;
  const preview_window::Numbers& feq_ = preview_window::Controls();
};

TEST_F(PreviewTest, PagingZoomingAndTiling) {
  MakePages(5);
  preview_.Init(pages_);
  preview_.AllowUserZoom = 1;
  const uint8_t result = Display([&] {
    const WindowHandle w = Find("Report Preview");
    ASSERT_NE(w, 0u);
    EXPECT_TRUE(StatusBecomes(w, 2, "Page 1 of 5"));
    EXPECT_EQ(Status(w, 3), "Zoom: Page Width");
    EXPECT_EQ(backend_.Control(w, feq_.ZoomBox).text, "Page Width");
    // On page 1 of 5, only forward paging is enabled.
    EXPECT_FALSE(backend_.Control(w, feq_.Previous).enabled);
    EXPECT_TRUE(backend_.Control(w, feq_.Next).enabled);
    EXPECT_EQ(backend_.Control(w, feq_.Page).tip, "Enter a page number from 1 to 5");

    backend_.Click(w, feq_.Next);
    EXPECT_TRUE(StatusBecomes(w, 2, "Page 2 of 5"));
    backend_.PressKey(w, key::PageDown);
    EXPECT_TRUE(StatusBecomes(w, 2, "Page 3 of 5"));
    backend_.PressKey(w, key::PageUp);
    EXPECT_TRUE(StatusBecomes(w, 2, "Page 2 of 5"));
    EXPECT_EQ(backend_.Control(w, feq_.Page).text, "2");

    // A typed percentage: the page is drawn at 150 % of its natural size and scrolls.
    backend_.Click(w, feq_.ZoomBox);
    backend_.Type(w, feq_.ZoomBox, "150");
    backend_.PressKey(w, key::Tab);
    EXPECT_TRUE(StatusBecomes(w, 3, "Zoom: 150%"));
    EXPECT_TRUE(WaitFor([&] { return backend_.Control(w, feq_.ZoomBox).text == "150% Zoom"; }));
    auto images = Images(w);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images.begin()->first, 2);
    EXPECT_EQ(images.begin()->second.contentWidth, 816);  // 8.5 in x 64 units x 1.5
    EXPECT_EQ(images.begin()->second.text, pages_[1]);

    // Two pages across: tiled thumbnails, the current page's box red, the others black.
    backend_.Type(w, feq_.Across, "2");
    EXPECT_TRUE(StatusBecomes(w, 3, "Zoom: Tile Pages"));
    EXPECT_EQ(Status(w, 2), "Pages 2-3 of 5");
    images = Images(w);
    ASSERT_EQ(images.size(), 2u);
    // A tiled thumbnail is scaled into its cell instead of keeping a fixed content width.
    EXPECT_EQ(images[2].contentWidth, 0);  // fitted into its cell

    // Clicking a thumbnail shows that page at page width.
    backend_.MouseUp(w, images[3].number, 10, 40);
    EXPECT_TRUE(StatusBecomes(w, 3, "Zoom: Page Width"));
    EXPECT_EQ(Status(w, 2), "Page 3 of 5");

    // Jump to a page.
    backend_.ChooseMenu(w, feq_.MenuJump);
    const WindowHandle jump = Find("Jump to a Report Page");
    ASSERT_NE(jump, 0u);
    // The jump dialog opens holding the current page, 3.
    EXPECT_TRUE(WaitFor([&] { return backend_.Control(jump, preview_window::kJumpPage).text == "3"; }));
    backend_.Type(jump, preview_window::kJumpPage, "5");
    backend_.Click(jump, preview_window::kJumpOk);
    EXPECT_TRUE(StatusBecomes(w, 2, "Page 5 of 5"));
    EXPECT_FALSE(backend_.Control(w, feq_.Next).enabled);
    backend_.Click(w, feq_.Exit);
  });
  // Leaving through Exit makes Display return 0; leaving through Print makes it return 1, as the
  // next test checks.
  EXPECT_EQ(result, 0);
  EXPECT_EQ(pages_.size(), 5u);
}

TEST_F(PreviewTest, PagesToPrintChooseWhatIsPrinted) {
  MakePages(5);
  preview_.Init(pages_);
  const std::vector<std::string> before = pages_;
  const uint8_t result = Display([&] {
    const WindowHandle w = Find("Report Preview");
    ASSERT_NE(w, 0u);
    EXPECT_TRUE(StatusBecomes(w, 2, "Page 1 of 5"));
    // Cancel puts the text back.
    backend_.ChooseMenu(w, feq_.MenuPagesToPrint);
    WindowHandle dialog = Find("Pages to Print");
    ASSERT_NE(dialog, 0u);
    // The dialog starts with every page, "1-5". It shows "1-5" again after Cancel, so the "2"
    // typed before was not kept.
    EXPECT_TRUE(WaitFor([&] { return backend_.Control(dialog, preview_window::kPagesText).text == "1-5"; }));
    backend_.Type(dialog, preview_window::kPagesText, "2");
    backend_.Click(dialog, preview_window::kPagesCancel);
    EXPECT_TRUE(WaitFor([&] { return !backend_.IsShown(dialog); }));
    // Ok keeps it; the page shown is not among them: its box is filled grey.
    backend_.ChooseMenu(w, feq_.MenuPagesToPrint);
    dialog = Find("Pages to Print");
    ASSERT_NE(dialog, 0u);
    EXPECT_TRUE(WaitFor([&] { return backend_.Control(dialog, preview_window::kPagesText).text == "1-5"; }));
    backend_.Type(dialog, preview_window::kPagesText, "2-3,5,junk");
    backend_.Click(dialog, preview_window::kPagesOk);
    // Page 1, on show, is outside "2-3,5", so its panel has the unselected fill while keeping the
    // current-page border.
    EXPECT_TRUE(WaitFor([&] {
      for (const auto& [number, view] : backend_.Window(w).controls) {
        if (view.kind == ControlKind::Panel && view.fillColour == PrintPreviewClass::kUnselectedFill &&
            view.borderColour == PrintPreviewClass::kCurrentBorder) {
          return true;
        }
      }
      return false;
    }));
    backend_.Click(w, feq_.Print);
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(preview_.PagesToPrint, "2-3,5,junk");
  // After printing, pages_ holds only the selected pages 2, 3 and 5, in their order. The "junk"
  // part selects nothing, and the files of pages 1 and 4 are removed.
  EXPECT_EQ(pages_, (std::vector<std::string>{before[1], before[2], before[4]}));
  // The pages left out are gone from the disk.
  EXPECT_FALSE(std::filesystem::exists(before[0]));
  EXPECT_FALSE(std::filesystem::exists(before[3]));
  EXPECT_TRUE(std::filesystem::exists(before[4]));
}

// With a single page, the paging controls are disabled. The zoom passed in is 75, shown as "Zoom:
// 75%".
TEST_F(PreviewTest, OnePageHasNoNavigation) {
  MakePages(1);
  preview_.Init(pages_);
  const uint8_t result = Display(
      [&] {
        const WindowHandle w = Find("Report Preview");
        ASSERT_NE(w, 0u);
        EXPECT_TRUE(StatusBecomes(w, 2, "Page 1 of 1"));
        EXPECT_EQ(Status(w, 3), "Zoom: 75%");
        for (int32_t control : {feq_.Previous, feq_.Next, feq_.Page}) {
          EXPECT_FALSE(backend_.Control(w, control).enabled) << control;
        }
        // Without user zoom the zoom box takes no typing.
        backend_.PressKey(w, key::PageDown);
        backend_.ChooseMenu(w, feq_.MenuExit);
      },
      75);
  EXPECT_EQ(result, 0);
}

}  // namespace
}  // namespace mivo
