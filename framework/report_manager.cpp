// The report manager: the timer-paced batch of a report procedure, its end, preview and print.
#include "framework/report_manager.h"

#include <algorithm>
#include <limits>

#include "framework/error_manager.h"
#include "framework/report_preview.h"
#include "framework/report_process.h"
#include "runtime/report/page_files.h"
#include "runtime/report/print_system.h"
#include "runtime/report/report.h"
#include "runtime/window/engine.h"
#include "runtime/window/event_codes.h"
#include "runtime/window/message_box.h"

namespace mivo {

namespace {

// Half the int32_t range, so the doubling in AdaptToTimeSlice never overflows: any count up to
// this bound doubles to at most INT32_MAX - 1, and std::min keeps it there.
constexpr int32_t kMostRecordsPerCycle = std::numeric_limits<int32_t>::max() / 2;
constexpr char kPdfDevice[] = "PDF";

WindowEngine& Engine() { return *WindowEngine::Current(); }

}  // namespace

// With a preview, the report manager owns the page-file list and hands the same vector to the
// preview, so the pages the report writes are the pages Display shows; without one, PreviewQueue
// stays null. The batch starts at one record per timer event and grows from there.
void ReportManager::Init(ProcessClass& process, report::Report& report,
                         PrintPreviewClass* preview) {
  Process = &process;
  Report = &report;
  Preview = preview;
  if (Preview != nullptr) {
    PreviewQueue = std::make_unique<std::vector<std::string>>();
    Preview->Init(*PreviewQueue);
  }
  RecordsPerCycle = 1;
  TimeSlice = kDefaultTimeSlice;
  Zoom = zoom::PageWidth;
}

void ReportManager::Open() {
  WindowManager::Open();
  // With DeferOpenReport set, the report is opened in the first timer event instead.
  if (!DeferOpenReport) OpenReport();
}

uint8_t ReportManager::OpenReport() {
  Process->Reset();
  const uint8_t result = Process->Next(1);
  // DeferOpenReport is cleared whatever the outcome, so TakeTimer tries the open only once; after
  // a failure OpenFailed makes every later timer event return LevelFatal.
  DeferOpenReport = 0;
  if (result != LevelBenign) {
    TakeNoRecords();
    return result;
  }
  OpenFailed = 0;
  // The report writes its pages into the shared queue only when a preview exists.
  if (Preview != nullptr) {
    Report->SetPreview(PreviewQueue.get());
  } else {
    Report->ClearPreview();
  }
  Report->Open();
  return LevelBenign;
}

void ReportManager::TakeNoRecords() {
  if (Errors != nullptr) Errors->Throw(msg::NoRecords);
  OpenFailed = 1;
}

// LevelNotify (end of records) becomes a completed run if at least one record was processed;
// otherwise it becomes a cancelled run, returned as LevelFatal. LevelFatal cancels, and every
// other result is returned as LevelBenign. Both end cases post close-window, which TakeCloseEvent
// turns into the preview.
uint8_t ReportManager::Next() {
  uint8_t result = Process->Next(1);
  if (result == LevelNotify) {
    if (Process->RecordsProcessed > 0) {
      Response = RequestCompleted;
    } else {
      Response = RequestCancelled;
      result = LevelFatal;
    }
    PostEvent(event::CloseWindow);
  } else if (result == LevelFatal) {
    Response = RequestCancelled;
    PostEvent(event::CloseWindow);
  } else {
    result = LevelBenign;
  }
  return result;
}

bool ReportManager::AdaptToTimeSlice(int64_t elapsed) {
  // Integer comparisons keep the fractions exact. With TimeSlice 100, elapsed 40 doubles the count
  // and returns true (80 < 100); elapsed 70 doubles it but stops (350 < 400, 140 >= 100); elapsed
  // 120 changes nothing; elapsed 160 halves it (320 > 300) unless it is 1.
  if (5 * elapsed < 4 * int64_t{TimeSlice}) {
    RecordsPerCycle = std::min(RecordsPerCycle * 2, kMostRecordsPerCycle);
    return 2 * elapsed < int64_t{TimeSlice};
  }
  if (2 * elapsed > 3 * int64_t{TimeSlice} && RecordsPerCycle > 1) RecordsPerCycle /= 2;
  return false;
}

uint8_t ReportManager::TakeTimer() {
  WindowEngine& engine = Engine();
  if (DeferOpenReport) OpenReport();
  if (OpenFailed) return LevelFatal;
  // Records and time count from the start of this event. When AdaptToTimeSlice doubles
  // RecordsPerCycle from N to 2N, the next pass reads only N more, bringing the event's total to
  // 2N, and elapsed covers all passes.
  const int32_t startRecords = Process->RecordsProcessed;
  const int64_t startTime = engine.Now();
  // DeferWindow is scaled by 100 against the engine clock from the StartTime stamped in Ask. With
  // DeferWindow 3, the iconized window is restored once more than 300 has passed; clearing
  // DeferWindow makes this happen once.
  if (DeferWindow != 0 && engine.Now() - StartTime > int64_t{DeferWindow} * 100) {
    ShowWindow(true);
    DeferWindow = 0;
  }
  do {
    while (Process->RecordsProcessed - startRecords < RecordsPerCycle) {
      switch (Process->TakeRecord()) {
        case LevelFatal:
          // The timer is set to 0 before the close is posted, so no later timer event reads more
          // records.
          engine.SetTimer(0);
          Response = RequestCancelled;
          PostEvent(event::CloseWindow);
          return LevelNotify;
        case LevelNotify:
          // The procedure has what it wanted: the records left are not read, and what was
          // printed so far is the report.
          engine.SetTimer(0);
          Response = RequestCompleted;
          PostEvent(event::CloseWindow);
          return LevelNotify;
        default:
          break;
      }
      // A non-benign Next has already set Response and posted close-window.
      if (Next() != LevelBenign) {
        engine.SetTimer(0);
        return LevelNotify;
      }
    }
  } while (AdaptToTimeSlice(engine.Now() - startTime));
  return LevelBenign;
}

uint8_t ReportManager::TakeWindowEvent() {
  // Only timer events run a batch, and a non-benign batch result is returned without passing the
  // event to the base manager.
  if (Engine().CurrentEvent() == event::Timer) {
    if (const uint8_t result = TakeTimer(); result != LevelBenign) return result;
  }
  return WindowManager::TakeWindowEvent();
}

uint8_t ReportManager::TakeAccepted() {
  // Accepting the control named by QueryControl (0 means none) runs the process's locate.
  if (QueryControl != 0 && Engine().CurrentField() == QueryControl) Process->TakeLocate();
  return WindowManager::TakeAccepted();
}

void ReportManager::ShowWindow(bool shown) {
  WindowPlacementView placement;
  placement.iconized = !shown;
  Engine().SetPlacement(placement);
}

uint8_t ReportManager::TakeCloseEvent() {
  if (Engine().CurrentEvent() != event::CloseWindow) return WindowManager::TakeCloseEvent();
  if (busy_) {
    Engine().SetBusyCursor(false);
    busy_ = false;
  }
  // Unless KeepVisible is set, the progress window is iconized before the preview. AskPreview runs
  // before Close because it ends the last page while the report is still open.
  if (!KeepVisible) ShowWindow(false);
  AskPreview();
  if (Report->IsOpen()) Report->Close();
  return LevelBenign;
}

void ReportManager::AskPreview() {
  // Only a completed run with a preview is shown; other pages stay queued until Kill discards
  // them.
  if (Preview == nullptr || Response != RequestCompleted) return;
  if (Report->IsOpen()) Report->EndPage();
  Printed = 0;
  // With SkipPreview, the pages are printed without the print dialog. Otherwise Display returns 1
  // only for Print or Save as PDF, and by then the queue holds just the selected pages, with
  // PdfFile naming any chosen PDF file.
  if (SkipPreview || Preview->Display(Zoom, 1, 1, 1) == 1) {
    Printed = PrintPages(*PreviewQueue, Preview->PdfFile, !SkipPreview) ? 1 : 0;
  }
  // The page files are discarded whether or not they were printed.
  DiscardPages();
}

bool ReportManager::PrintPages(const std::vector<std::string>& pages, const std::string& pdfFile,
                               bool askPrinter) {
  if (pages.empty()) return true;
  report::PrintSettings settings = Report->Settings();
  // The print dialog is offered only for a printer run; a PDF file name skips it.
  if (pdfFile.empty() && askPrinter && report::CurrentPrintSystem() != nullptr) {
    // The person chooses the printer (or a file) and the copies; the pages are those chosen
    // in the preview already.
    report::PrintDialogRequest request;
    request.printer = settings.printer;
    request.copies = settings.copies;
    request.paper = settings.paper;
    if (!report::PrintDialog(request)) return false;
    settings.printer = request.printer;
    settings.copies = request.copies;
    settings.outputFile = request.printToFile ? request.outputFile : std::string();
  }
  if (!pdfFile.empty()) {
    // The PDF device is found by the name in kPdfDevice among the installed devices; without one,
    // nothing is printed.
    const auto pdf = report::ChoosePrinter(report::PrinterDevices(), kPdfDevice);
    settings.printer = pdf ? report::DescribePrinter(*pdf) : std::string();
    settings.outputFile = pdfFile;
    if (!pdf) {
      MESSAGE("The report cannot be saved as a PDF file: there is no PDF device.", "Print",
              message_icon::Exclamation);
      return false;
    }
  }
  std::unique_ptr<report::PrintDevice> device = report::OpenPrinter(settings);
  if (device == nullptr) {
    MESSAGE("There is no printer to print the report on.", "Print", message_icon::Exclamation);
    return false;
  }
  if (!report::PrintPageFiles(*device, pages)) {
    MESSAGE(pdfFile.empty() ? std::string("The report could not be printed.")
                            : "The report could not be saved as " + pdfFile + ".",
            "Print", message_icon::Exclamation);
    return false;
  }
  return true;
}

void ReportManager::DiscardPages() {
  // Clearing the names after discarding the files makes a second call, as from Kill after the
  // close, do nothing.
  if (!PreviewQueue) return;
  report::DiscardPageFiles(*PreviewQueue);
  PreviewQueue->clear();
}

void ReportManager::Ask() {
  // A deferred window starts iconized, with a busy cursor if WaitCursor is set; busy_ marks that
  // TakeCloseEvent or Kill must restore the cursor.
  if (DeferWindow != 0) {
    ShowWindow(false);
    if (WaitCursor) {
      Engine().SetBusyCursor(true);
      busy_ = true;
    }
  }
  // StartTime is set before the base Ask starts the event loop, because TakeTimer measures
  // DeferWindow from it.
  StartTime = Engine().Now();
  WindowManager::Ask();
}

uint8_t ReportManager::Kill() {
  // A manager that was already killed, or never given a process by Init, does nothing. The page
  // files are discarded before the queue that names them is freed.
  if (Dead || Process == nullptr) return LevelNotify;
  DiscardPages();
  PreviewQueue.reset();
  if (Preview != nullptr) Preview->Kill();
  Process->Kill();
  if (busy_) {
    Engine().SetBusyCursor(false);
    busy_ = false;
  }
  return WindowManager::Kill();
}

}  // namespace mivo
