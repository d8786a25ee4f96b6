// A report: bands laid out onto pages, sent to a printer or written as page files.
#include "runtime/report/report.h"

#include <algorithm>
#include <cctype>

#include "runtime/report/metafile_player.h"
#include "runtime/report/page_files.h"
#include "runtime/report/report_errors.h"
#include "runtime/core/runtime_errors.h"

namespace mivo::report {

namespace {

namespace ca = desc::control_attr;
using desc::ControlKind;

// Also bounds the page size: SetUpPage scales the page down until it fits this range.
constexpr int32_t kMaxLogical = 32767;  // metafile coordinates are signed 16-bit

// Report units per inch: 254 tenths of a millimetre, 72 points, 1000 thousandths of an inch.
int32_t UnitsPerInch(desc::ReportUnit unit) {
  switch (unit) {
    case desc::ReportUnit::TenthsOfMillimetre: return 254;
    case desc::ReportUnit::Points: return 72;
    case desc::ReportUnit::ThousandthsOfInch: break;
  }
  return 1000;
}

// desc::kDescNotGiven marks an absent value; Given reads an absent value as 0.
bool IsGiven(int32_t v) { return v != desc::kDescNotGiven; }
int32_t Given(int32_t v) { return IsGiven(v) ? v : 0; }

bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

template <typename Visit>
void ForEachControl(const std::vector<desc::ControlDesc>& controls, Visit&& visit) {
  for (const auto& c : controls) {
    visit(c);
    ForEachControl(c.children, visit);
  }
}

}  // namespace

Report::Report(desc::StructureDesc structure) : structure_(std::move(structure)) {}

Report::~Report() {
  // A report dropped while open ends its job without sending more.
  if (jobStarted_ && device_) device_->AbortJob();
}

// A later Bind for the same control replaces the earlier source. An empty function reads as no
// value in ValueOf.
void Report::Bind(int32_t control, ValueSource value) { values_[control] = std::move(value); }

// Binds every control at any depth whose `use` matches case-blind, giving each a copy of the same
// source. Returns false when nothing matched.
bool Report::BindUse(std::string_view variable, ValueSource value) {
  bool any = false;
  ForEachControl(structure_.controls, [&](const desc::ControlDesc& c) {
    if (!c.use.empty() && EqualNoCase(c.use, variable)) {
      values_[c.number] = value;
      any = true;
    }
  });
  return any;
}

void Report::SetPreview(PageListAppend append) { pageList_ = std::move(append); }

void Report::SetPreview(std::vector<std::string>* list) {
  // `list` must outlive every preview page written while this append is set.
  pageList_ = [list](const std::string& name) { list->push_back(name); };
}

void Report::ClearPreview() { pageList_ = nullptr; }

// Only changes the description. SetUpPage opens it only when no device is held yet.
bool Report::ChoosePrinter(const std::string& nameOrNumber) {
  auto chosen = report::ChoosePrinter(PrinterDevices(), nameOrNumber);
  if (!chosen) return false;
  settings_.printer = DescribePrinter(*chosen);
  return true;
}

void Report::SetDevice(std::unique_ptr<PrintDevice> device) {
  device_ = std::move(device);
  // An outside device stays after Close (ownDevice_). A device opened by SetUpPage is dropped
  // there.
  ownDevice_ = device_ != nullptr;
}

const desc::ControlDesc* Report::FindBand(int32_t number) const {
  // Bands are searched among the top-level controls only.
  for (const auto& c : structure_.controls) {
    if (c.number == number) return &c;
  }
  return nullptr;
}

const desc::ControlDesc* Report::BandOfKind(ControlKind kind) const {
  for (const auto& c : structure_.controls) {
    if (c.kind == kind) return &c;
  }
  return nullptr;
}

std::optional<std::string> Report::ValueOf(const desc::ControlDesc& control) const {
  auto it = values_.find(control.number);
  if (it == values_.end() || !it->second) return std::nullopt;
  // The source is called on every read, so a live drawing shows the value current at that moment.
  return it->second();
}

// Freezes the values of all the band's controls at any depth. A part deferred to a later page then
// shows what it showed when first placed. Its pieces share the one copy.
std::shared_ptr<const Report::Snapshot> Report::TakeSnapshot(
    const desc::ControlDesc& band) const {
  auto values = std::make_shared<Snapshot>();
  ForEachControl(band.children, [&](const desc::ControlDesc& c) {
    if (auto value = ValueOf(c)) values->emplace(c.number, std::move(*value));
  });
  return values;
}

BandDrawing Report::Drawing(int32_t fromY, int32_t toY, const Snapshot* values) const {
  BandDrawing d;
  d.scale = scale_;
  d.defaultFont = structure_.font ? &*structure_.font : nullptr;
  d.pageNumber = pageNumber_ + 1;
  d.fromY = fromY;
  d.toY = toY;
  if (values) {
    // Captures the raw pointer. Place keeps the shared snapshot alive through DrawAt, which is the
    // only user of this drawing.
    d.value = [values](const desc::ControlDesc& c) -> std::optional<std::string> {
      auto it = values->find(c.number);
      if (it == values->end()) return std::nullopt;
      return it->second;
    };
  } else {
    d.value = [this](const desc::ControlDesc& c) { return ValueOf(c); };
  }
  return d;
}

void Report::SetUpPage() {
  if (structure_.paper) {
    const auto& paper = *structure_.paper;
    const int32_t upi = UnitsPerInch(paper.unit);
    settings_.paper.paperCode = paper.paperCode;
    // Paper sizes become thousandths of an inch. Example: 2100 tenths of a millimetre give 2100 *
    // 1000 / 254 = 8267.
    settings_.paper.width = int32_t(int64_t(paper.width) * 1000 / upi);
    settings_.paper.height = int32_t(int64_t(paper.height) * 1000 / upi);
    settings_.paper.landscape = paper.landscape;
  }
  if (settings_.documentName.empty()) settings_.documentName = structure_.title;
  // A device is opened only when none is held, and only for an explicit or default printer.
  if (!device_ && CurrentPrintSystem()) {
    if (settings_.printer.empty()) {
      if (auto printer = DefaultPrinter()) settings_.printer = DescribePrinter(*printer);
    }
    if (!settings_.printer.empty()) device_ = CurrentPrintSystem()->OpenDevice(settings_);
  }
  // Without a printer the pages are laid out on the standard page; only printing fails.
  if (!device_ && !Preview()) failed_ = true;
  PageGeometry g = device_ ? device_->Geometry() : StandardPage();
  // A device reporting a non-positive size or resolution is replaced by the standard page.
  if (g.resolutionX <= 0 || g.resolutionY <= 0 || g.pageWidth <= 0 || g.pageHeight <= 0) {
    g = StandardPage();
  }
  // Metafile coordinates are 16-bit: a very fine printer's page is recorded at a fraction of
  // its resolution (the picture is scaled back onto the sheet when it is played).
  int32_t divisor = 1;
  // Example: letter paper at 4800 dpi is 52800 dots high, which needs divisor 2 (26400). Its width
  // with offsets, about 40800, becomes 20400.
  while ((int64_t(g.pageWidth) + 2 * g.offsetX) / divisor > kMaxLogical ||
         (int64_t(g.pageHeight) + 2 * g.offsetY) / divisor > kMaxLogical) {
    ++divisor;
  }
  page_ = g;
  if (divisor > 1) {
    page_.pageWidth /= divisor;
    page_.pageHeight /= divisor;
    page_.offsetX /= divisor;
    page_.offsetY /= divisor;
    // Kept at least 1 so that later scaling never divides by zero.
    page_.resolutionX = std::max(1, page_.resolutionX / divisor);
    page_.resolutionY = std::max(1, page_.resolutionY / divisor);
  }
  // `scale_` converts report units to recorded dots: unitsPerInch from the report's paper unit,
  // dots from the scaled resolutions.
  scale_.unitsPerInch = UnitsPerInch(structure_.paper ? structure_.paper.value().unit
                                                      : desc::ReportUnit::ThousandthsOfInch);
  scale_.dotsX = page_.resolutionX;
  scale_.dotsY = page_.resolutionY;

  // The report's own position is measured from the sheet's corner, while area_ is measured from
  // the printable corner, hence the offset subtraction.
  area_.left = IsGiven(structure_.x) ? scale_.X(structure_.x) - page_.offsetX : 0;
  area_.top = IsGiven(structure_.y) ? scale_.Y(structure_.y) - page_.offsetY : 0;
  area_.right = IsGiven(structure_.width) ? area_.left + scale_.X(structure_.width)
                                          : page_.pageWidth;
  area_.bottom = IsGiven(structure_.height) ? area_.top + scale_.Y(structure_.height)
                                            : page_.pageHeight;
  // A footer without a place of its own takes the bottom of the page area.
  if (const auto* footer = BandOfKind(ControlKind::PageFooter);
      footer && !IsGiven(footer->y)) {
    // The space is taken off area_.bottom. FinishPage then draws the footer at area_.bottom, so
    // flowed bands never overlap it.
    area_.bottom -= scale_.Y(Given(footer->height));
  }
}

void Report::Open() {
  // Opening twice raises; Print opens implicitly only when the report is closed.
  if (open_) RaiseRuntimeError(kReportAlreadyOpen);
  open_ = true;
  failed_ = false;
  jobStarted_ = false;
  pageStarted_ = false;
  pageFull_ = false;
  pageNumber_ = 0;
  pending_.clear();
  formBuilt_ = false;
  formPicture_.clear();
  if (IsReport()) SetUpPage();
}

void Report::DrawAt(const desc::ControlDesc& band, int32_t fromY, int32_t toY, int32_t x,
                    int32_t y, const Snapshot* values) {
  // The band is recorded on its own, then replayed onto the page at (x, y). Its window records are
  // skipped so the page keeps the window set in StartPage.
  DrawBand(band, Drawing(fromY, toY, values), bandRecorder_);
  const std::vector<uint8_t> picture = bandRecorder_.Finish();
  PlayOptions options;
  options.offsetX = x;
  options.offsetY = y;
  options.windowRecords = false;
  const PlayResult played = PlayMetafile(picture, pageRecorder_, options);
  // Only kRecordTooLarge raises; other play statuses are not acted on.
  if (played.status == PlayStatus::kRecordTooLarge) RaiseRuntimeError(kMetafileRecordTooLarge);
}

void Report::DrawFixed(const desc::ControlDesc& band) {
  const int32_t x = IsGiven(band.x) ? scale_.X(band.x) - page_.offsetX : area_.left;
  const int32_t y = IsGiven(band.y) ? scale_.Y(band.y) - page_.offsetY : area_.top;
  DrawAt(band, 0, Given(band.height) + 1, x, y);
}

void Report::StartPage() {
  // The origin at minus the offsets makes page coordinates start at the printable corner. The
  // extent covers the whole sheet, the same box PageFileHeader writes.
  pageRecorder_.SetWindowOrigin(-page_.offsetX, -page_.offsetY);
  pageRecorder_.SetWindowExtent(page_.pageWidth + 2 * page_.offsetX,
                                page_.pageHeight + 2 * page_.offsetY);
  // The job starts at the first printed page. If it fails, failed_ is set and StartJob is not
  // called again for this open.
  if (!Preview() && !jobStarted_ && !failed_ && device_) {
    jobStarted_ = device_->StartJob();
    if (!jobStarted_) failed_ = true;
  }
  pageStarted_ = true;
  pageFull_ = false;
  pageHasBands_ = false;
  x_ = area_.left;
  y_ = area_.top;
  lineHeight_ = 0;
  lastAcross_ = false;

  if (const auto* form = BandOfKind(ControlKind::Form)) {
    // The form is recorded once per Open and replayed on every page.
    if (!formBuilt_) {
      DrawBand(*form, Drawing(0, Given(form->height) + 1), bandRecorder_);
      formPicture_ = bandRecorder_.Finish();
      formBuilt_ = true;
    }
    PlayOptions options;
    options.offsetX = IsGiven(form->x) ? scale_.X(form->x) - page_.offsetX : area_.left;
    options.offsetY = IsGiven(form->y) ? scale_.Y(form->y) - page_.offsetY : area_.top;
    options.windowRecords = false;
    if (PlayMetafile(formPicture_, pageRecorder_, options).status ==
        PlayStatus::kRecordTooLarge) {
      RaiseRuntimeError(kMetafileRecordTooLarge);
    }
  }
  if (const auto* header = BandOfKind(ControlKind::PageHeader)) {
    if (IsGiven(header->y)) {
      DrawFixed(*header);
    } else {
      Place(*header, 0);
      pageHasBands_ = false;  // the header alone does not push a band to the next page
    }
  }
  // Swapped out so that Place may queue new parts (the rest of a split band) on pending_. Whatever
  // did not fit is appended after those parts, keeping page order.
  std::deque<Pending> waiting;
  waiting.swap(pending_);
  while (!waiting.empty() && !pageFull_) {
    const Pending next = waiting.front();
    waiting.pop_front();
    Place(*next.band, next.fromY, next.values);
  }
  pending_.insert(pending_.end(), waiting.begin(), waiting.end());
}

void Report::EnsurePage() {
  if (!pageStarted_) StartPage();
  // Handles pending parts that fill a fresh page by themselves: each round finishes that page and
  // starts another.
  while (pageFull_) {
    FinishPage();
    StartPage();
  }
}

// Returns the largest child top above `fromY` that fits in `room` dots with no child crossing it,
// or 0. Example: children at 0, 150 and 300, each 100 high, with fromY 0 and room for 200 units
// give 150; 300 does not fit.
int32_t Report::CutFor(const desc::ControlDesc& band, int32_t fromY, int32_t room) const {
  int32_t best = 0;
  for (const auto& candidate : band.children) {
    const int32_t c = Given(candidate.y);
    if (c <= fromY || c <= best) continue;
    if (scale_.Y(c) - scale_.Y(fromY) > room) continue;
    bool straddled = false;
    for (const auto& other : band.children) {
      const int32_t top = Given(other.y);
      const int32_t bottom = top + std::max(0, Given(other.height));
      if (top < c && bottom > c) {
        straddled = true;
        break;
      }
    }
    // A cut is worth taking only when the part above it shows something.
    bool showsSomething = false;
    for (const auto& other : band.children) {
      const int32_t top = Given(other.y);
      if (top >= fromY && top < c) showsSomething = true;
    }
    if (!straddled && showsSomething) best = c;
  }
  return best;
}

void Report::Place(const desc::ControlDesc& band, int32_t fromY,
                   std::shared_ptr<const Snapshot> values) {
  // Heights stay in report units for cutting; width and the drawn part are in dots.
  const int32_t height = std::max(0, Given(band.height));
  const int32_t width = scale_.X(std::max(0, Given(band.width)));
  const int32_t partHeight = scale_.Y(height) - scale_.Y(fromY);
  const int32_t offsetX = IsGiven(band.x) ? scale_.X(band.x) : 0;

  int32_t x = area_.left + offsetX;
  int32_t y = y_;
  // Bands marked to print across share a row while they fit before area_.right. Otherwise the row
  // is closed by moving down by its tallest band.
  if (lastAcross_ && x_ + width <= area_.right) {
    x = x_;
  } else if (lastAcross_) {
    y_ += lineHeight_;
    y = y_;
    x_ = area_.left;
    lineHeight_ = 0;
  }
  const int32_t room = area_.bottom - y;
  int32_t toY = height;
  if (partHeight > room) {
    // Bands marked together are never cut at a child's top.
    const bool together = (band.attributes & ca::kTogether) != 0;
    int32_t cut = together ? 0 : CutFor(band, fromY, room);
    if (cut == 0 && !pageHasBands_ && room > 0) {
      // Taller than a whole page: cut at the page's end.
      cut = fromY + std::max(1, int32_t(int64_t(room) * scale_.unitsPerInch / scale_.dotsY));
    }
    // With bands already on the page, the whole band waits for the next page. Its values are
    // frozen now unless they already were.
    if (cut == 0 && pageHasBands_) {
      pending_.push_back({&band, fromY, values ? values : TakeSnapshot(band)});
      pageFull_ = true;
      return;
    }
    // The band is drawn only down to the cut, and the rest is queued to start at the cut on the
    // next page.
    if (cut > fromY && cut < height) {
      toY = cut;
      pending_.push_back({&band, cut, values ? values : TakeSnapshot(band)});
      pageFull_ = true;
    }
  }
  DrawAt(band, fromY, toY, x, y, values.get());
  pageHasBands_ = true;
  const int32_t drawn = scale_.Y(toY) - scale_.Y(fromY);
  if (band.attributes & ca::kPrintAcross) {
    x_ = x + width;
    lineHeight_ = std::max(lineHeight_, drawn);
    lastAcross_ = true;
  } else {
    // The last band of a line of bands printed across ends the line at its highest band.
    y_ = y + std::max(drawn, lastAcross_ ? lineHeight_ : 0);
    x_ = area_.left;
    lineHeight_ = 0;
    lastAcross_ = false;
  }
}

void Report::Print(int32_t bandNumber) {
  if (!IsReport()) RaiseRuntimeError(kPrintNeedsReport);
  if (!open_) Open();
  const desc::ControlDesc* band = FindBand(bandNumber);
  if (!band || !desc::IsReportBand(band->kind)) return;
  // A page-before band starts a new page only when the current one already holds bands, so no
  // empty page is produced.
  if ((band->attributes & ca::kPageBefore) && pageStarted_ && pageHasBands_) FinishPage();
  EnsurePage();
  Place(*band, 0);
  // A full page is finished at once. Queued parts are placed when EnsurePage starts the next page.
  if (pageFull_ || (band->attributes & ca::kPageAfter)) FinishPage();
}

void Report::EndPage() {
  if (!IsReport()) RaiseRuntimeError(kEndPageNeedsReport);
  if (!open_) return;
  // Parts still waiting are given a page of their own before it is ended.
  if (!pageStarted_ && !pending_.empty()) EnsurePage();
  if (pageStarted_) FinishPage();
}

void Report::FinishPage() {
  if (const auto* footer = BandOfKind(ControlKind::PageFooter)) {
    if (IsGiven(footer->y)) {
      DrawFixed(*footer);
    } else {
      DrawAt(*footer, 0, Given(footer->height) + 1, area_.left, area_.bottom);
    }
  }
  const std::vector<uint8_t> metafile = pageRecorder_.Finish();
  // Preview writes a page file. Printing sends the page only while a job runs; one failed page
  // aborts the job, and the later pages are dropped.
  if (Preview()) {
    WritePreviewPage(metafile);
  } else if (jobStarted_ && !failed_) {
    if (!device_->PrintPage(metafile)) {
      failed_ = true;
      device_->AbortJob();
      jobStarted_ = false;
    }
  }
  // Counts finished pages, which is why Drawing shows pageNumber_ + 1.
  ++pageNumber_;
  pageStarted_ = false;
  pageFull_ = false;
}

void Report::WritePreviewPage(const std::vector<uint8_t>& metafile) {
  std::string name;
  std::unique_ptr<platform::File> file;
  platform::IoError error = 0;
  if (namer_) {
    name = namer_(pageNumber_ + 1);
    // The namer gets the 1-based page number. An empty name counts as a failure.
    error = name.empty() ? 2 : CreateNamedPageFile(name, &file);
  } else {
    error = CreateTemporaryPageFile(&name, &file);
  }
  const bool created = error == 0;
  // The header comes from page_, the possibly scaled geometry that the page was recorded in.
  if (created) error = WritePageFile(*file, PageFileHeader(page_), metafile);
  file.reset();  // closed at once
  if (error != 0) {
    if (created) DiscardPageFile(name);  // no half page is left behind
    failed_ = true;
    return;
  }
  // Only pages written in full reach the page list.
  if (pageList_) pageList_(name);
}

void Report::Close() {
  if (!open_) return;
  if (IsReport()) {
    // Each round finishes at least the page that EnsurePage started, so the queue drains.
    while (!pending_.empty()) {
      EnsurePage();
      if (pageStarted_) FinishPage();
    }
    if (pageStarted_) FinishPage();
    if (jobStarted_ && device_) {
      if (!device_->EndJob()) failed_ = true;
    }
  }
  jobStarted_ = false;
  open_ = false;
  pending_.clear();
  // Devices opened by SetUpPage are dropped so the next Open looks up the printer again.
  if (!ownDevice_) device_.reset();
}

}  // namespace mivo::report
