// The report manager: the window manager of a report procedure. Its progress window's timer
// drives the batch: each timer event hands records to the process class's TakeRecord (which
// prints report bands) for about one time slice, adapting the number of records per event so
// that the window stays responsive. At the end the pages are shown in the print preview and
// printed when the person asks for it, or printed at once.
//
// Life: Init(process, report, preview) -> Open (opens the report, or at the first timer
// event with DeferOpenReport) -> timer events process records -> Next reaches the end and
// posts close-window -> TakeCloseEvent previews or prints -> Kill.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/window_manager.h"

namespace mivo {

namespace report {
class Report;
}  // namespace report

class PrintPreviewClass;
class ProcessClass;

class ReportManager : public WindowManager {
 public:
  static constexpr uint16_t kDefaultTimeSlice = 100;  // hundredths of a second per event

  // The process, the report and the preview (none: the pages are printed at once).
  void Init(ProcessClass& process, report::Report& report, PrintPreviewClass* preview = nullptr);
  using WindowManager::Init;

  void Ask() override;
  uint8_t Kill() override;
  void Open() override;
  uint8_t TakeAccepted() override;
  uint8_t TakeCloseEvent() override;
  uint8_t TakeWindowEvent() override;

  // --- Virtual operations added, in slot order ---------------------------------------------
  // Shows the finished pages in the preview and prints them if the person asks to, or prints
  // them at once with SkipPreview.
  virtual void AskPreview();
  // Reads the next record: 0, or 5 at the end / 3 on an error (close-window posted).
  virtual uint8_t Next();
  // Resets the process, reads the first record and opens the report. 0 on success.
  virtual uint8_t OpenReport();
  // Nothing to report: message 22, OpenFailed.
  virtual void TakeNoRecords();

  // Prints page files on the report's printer, or on the PDF device into `pdfFile`. With
  // `askPrinter` (and a print system) the print dialog chooses the printer first. False when
  // they were not printed (a failure is told to the person; a cancelled dialog is not).
  bool PrintPages(const std::vector<std::string>& pages, const std::string& pdfFile = {},
                  bool askPrinter = false);

  // The time-slice rule of one timer event, apart from the clock: after a pass that took
  // `elapsed` hundredths, RecordsPerCycle is doubled (under 80 % of the slice) or halved
  // (over 150 %); true when the event goes on with another pass (under half the slice).
  bool AdaptToTimeSlice(int64_t elapsed);

  // Fields, in declaration order.
  uint8_t DeferOpenReport = 0;
  uint16_t DeferWindow = 0;
  uint8_t KeepVisible = 0;
  uint8_t OpenFailed = 0;
  PrintPreviewClass* Preview = nullptr;
  std::unique_ptr<std::vector<std::string>> PreviewQueue;
  ProcessClass* Process = nullptr;
  int32_t RecordsPerCycle = 1;
  int32_t QueryControl = 0;
  report::Report* Report = nullptr;
  uint8_t SkipPreview = 0;
  int64_t StartTime = 0;
  uint16_t TimeSlice = kDefaultTimeSlice;
  uint8_t WaitCursor = 0;
  int16_t Zoom = 0;
  // Beyond the printing itself: whether the last pages asked for reached the printer or the
  // PDF file.
  uint8_t Printed = 0;

 private:
  uint8_t TakeTimer();
  void ShowWindow(bool shown);
  void DiscardPages();

  bool busy_ = false;
};

}  // namespace mivo
