// A report: a structure of bands (page form, page header, detail bands, page footer) built
// from its compiled description, laid out band by band onto pages that go to a printer or,
// in preview mode, into page files whose names the program collects.
//
// Life: Open -> Print(band) ... / EndPage() ... -> Close. One Report object belongs to one
// thread (its procedure); it may be opened again after Close.
//
// Contract:
//  - Open raises run-time error 525 when the report is open already. Print raises 538 and
//    EndPage 539 when the structure is not a report (a window description).
//  - The first Print starts page 1. A page starts with the page form (its picture recorded
//    once per open and replayed on every page) and the page header; the footer closes it.
//  - Bands and their controls are placed in the report's unit (thousandths of an inch, tenths
//    of a millimetre or points, from the paper's corner). A band with a position of its own
//    (header, footer, form) is drawn there; detail bands flow down the report's page area
//    (the structure's rectangle), and a header or footer without a position takes the top or
//    the bottom of that area.
//  - Page breaks: a band that does not fit in the space left goes to the next page. A band
//    flagged "together" is never divided; another one is divided between two of its controls
//    (the part that fits is printed, the rest is kept in the pending list and printed first
//    on the next page, with the values its controls had when the band was printed); a band taller than the whole page area is cut at the page's end.
//    "pagebefore" starts a new page before the band, "pageafter" ends the page after it.
//  - Print across: a band flagged "across" puts the next band to its right, on the same line,
//    while the line has room; the line is as high as its highest band.
//  - Each band's contents are recorded into a picture and played at the band's place; a
//    picture record over 32768 words raises run-time error 523.
//  - Preview mode: each finished page becomes a page file (placeable metafile; header from
//    the printer's page) named by the program's naming function or made in the temporary
//    folder with the prefix "QVN"; exactly one name per finished page is handed to the
//    program's list, in page order. A page file that cannot be written marks the report
//    failed and adds no name.
//  - Printer mode: the print job starts with the first page; a job that cannot start marks
//    the report failed and no page is sent. Without any printer nothing is raised: the report
//    is failed and its pages go nowhere. Pages are laid out on the printer's page (the
//    standard page, StandardPage, when there is no printer).
//  - Print on a report that is not open opens it first.
//  - PageNumber() counts finished pages; a page-number control shows the page being drawn.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/report/band_painter.h"
#include "runtime/report/metafile_recorder.h"
#include "runtime/report/print_system.h"
#include "runtime/window/description.h"

namespace mivo::report {

// The value a bound control shows, as text or number text (formatted with its picture).
using ValueSource = std::function<std::string()>;
// Makes the name of the page file of page `page` (1-based).
using PageNamer = std::function<std::string(int32_t page)>;
// Receives the name of each finished page file, in page order.
using PageListAppend = std::function<void(const std::string& name)>;

class Report {
 public:
  // Any structure may be given; only a report's can be printed (see IsReport).
  explicit Report(desc::StructureDesc structure);
  ~Report();
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;

  bool IsReport() const { return structure_.IsReport(); }
  const desc::StructureDesc& Structure() const { return structure_; }

  // --- values ---------------------------------------------------------------------------
  // Binds a control (by number) to the value it shows.
  void Bind(int32_t control, ValueSource value);
  // Binds every control that uses `variable` ("DAT:COMPANY"; case-blind); false when none.
  bool BindUse(std::string_view variable, ValueSource value);

  // --- where the pages go ---------------------------------------------------------------
  // Preview mode: finished pages become page files whose names go to `append`.
  void SetPreview(PageListAppend append);
  void SetPreview(std::vector<std::string>* list);
  void ClearPreview();  // printer mode
  bool Preview() const { return static_cast<bool>(pageList_); }
  void SetPageNamer(PageNamer namer) { namer_ = std::move(namer); }

  // The printer: a description from the print system ("Name,driver,port"), empty for the
  // default printer.
  void SetPrinter(std::string description) { settings_.printer = std::move(description); }
  // Chooses a printer of the system's list by name (exact, then prefix) or number; false
  // when there is none such (the choice is left as it was).
  bool ChoosePrinter(const std::string& nameOrNumber);
  PrintSettings& Settings() { return settings_; }
  // A device the program opened itself; it then takes the place of the print system's.
  void SetDevice(std::unique_ptr<PrintDevice> device);

  // --- the report's life ----------------------------------------------------------------
  void Open();
  void Print(int32_t band);
  void EndPage();
  void Close();
  bool IsOpen() const { return open_; }
  int32_t PageNumber() const { return pageNumber_; }
  bool Failed() const { return failed_; }
  // The page the report lays out on (valid once open).
  const PageGeometry& Geometry() const { return page_; }
  // Bands waiting for the next page (remainders of divided bands).
  size_t PendingBands() const { return pending_.size(); }

 private:
  // The values a band's controls showed when it was printed, for a remainder printed later.
  using Snapshot = std::unordered_map<int32_t, std::string>;
  struct Pending {
    const desc::ControlDesc* band;
    int32_t fromY;  // report units within the band
    std::shared_ptr<const Snapshot> values;
  };
  struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
  };

  const desc::ControlDesc* FindBand(int32_t number) const;
  const desc::ControlDesc* BandOfKind(desc::ControlKind kind) const;
  void SetUpPage();
  void StartPage();
  void FinishPage();
  void EnsurePage();
  void Place(const desc::ControlDesc& band, int32_t fromY,
             std::shared_ptr<const Snapshot> values = nullptr);
  void DrawAt(const desc::ControlDesc& band, int32_t fromY, int32_t toY, int32_t x, int32_t y,
              const Snapshot* values = nullptr);
  std::shared_ptr<const Snapshot> TakeSnapshot(const desc::ControlDesc& band) const;
  void DrawFixed(const desc::ControlDesc& band);
  int32_t CutFor(const desc::ControlDesc& band, int32_t fromY, int32_t room) const;
  std::optional<std::string> ValueOf(const desc::ControlDesc& control) const;
  void WritePreviewPage(const std::vector<uint8_t>& metafile);
  BandDrawing Drawing(int32_t fromY, int32_t toY, const Snapshot* values = nullptr) const;

  desc::StructureDesc structure_;
  std::unordered_map<int32_t, ValueSource> values_;  // by control number
  PageListAppend pageList_;
  PageNamer namer_;
  PrintSettings settings_;
  std::unique_ptr<PrintDevice> device_;
  bool ownDevice_ = false;  // the program's own device, kept over Close

  bool open_ = false;
  bool failed_ = false;
  bool jobStarted_ = false;
  bool pageStarted_ = false;
  bool pageFull_ = false;
  bool pageHasBands_ = false;
  int32_t pageNumber_ = 0;
  PageGeometry page_;
  UnitScale scale_;
  Rect area_;           // logical units: where detail bands flow
  int32_t x_ = 0, y_ = 0, lineHeight_ = 0;
  bool lastAcross_ = false;
  std::deque<Pending> pending_;
  MetafileRecorder pageRecorder_;
  MetafileRecorder bandRecorder_;
  std::vector<uint8_t> formPicture_;
  bool formBuilt_ = false;
};

}  // namespace mivo::report
