// The report engine's printers through Qt's print support.
#include "runtime/display/print/qt_print_system.h"

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QThread>

#include <set>

#include "runtime/display/print/painter_canvas.h"
#include "runtime/display/qt/file_image.h"
#include "runtime/display/print/qt_image_decoder.h"
#include "runtime/platform/profile.h"
#include "runtime/report/metafile_player.h"
#include "runtime/report/page_files.h"

namespace mivo::print {

namespace {

// The section of the system profile whose keys list the printers known by name.
constexpr char kDevicesSection[] = "Devices";
// Prefix of the device value for a system print queue; MakePrinter strips it to find the queue
// name.
constexpr char kCupsDriver[] = "CUPS,";

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Paper codes 1, 5 and 9 give Letter, Legal and A4; any other code uses the size in thousandths of
// an inch, so 8500 by 11000 is 8.5 by 11 inches; without a size the result is invalid and
// ApplySettings keeps the printer's paper.
QPageSize PageSizeFor(const report::PaperRequest& paper) {
  switch (paper.paperCode) {
    case 1: return QPageSize(QPageSize::Letter);
    case 5: return QPageSize(QPageSize::Legal);
    case 9: return QPageSize(QPageSize::A4);
    default: break;
  }
  if (paper.width > 0 && paper.height > 0) {
    return QPageSize(QSizeF(paper.width / 1000.0, paper.height / 1000.0), QPageSize::Inch);
  }
  return QPageSize();
}

// Runs `work` on the GUI thread and waits for it (the caller holds no runtime lock).
template <typename Work>
void OnGuiThread(Work work) {
  // With no application, or already on the GUI thread, the work runs inline, since a blocking
  // queued call to one's own thread would wait on itself.
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() == app->thread()) {
    work();
    return;
  }
  // The caller blocks until the work has finished, so work capturing the caller's locals by
  // reference stays valid.
  QMetaObject::invokeMethod(app, work, Qt::BlockingQueuedConnection);
}

// One print job on one printer: StartJob opens the painter, each page call begins a sheet and
// plays a metafile onto it, and EndJob or AbortJob closes it.
class QtPrintDevice final : public report::PrintDevice {
 public:
  QtPrintDevice(std::unique_ptr<QPrinter> printer, bool pdf)
      : printer_(std::move(printer)), pdf_(pdf) {}

  // The printable area in device pixels at the printer's resolution; with full-page mode its
  // top-left corner is the offset from the paper's corner.
  report::PageGeometry Geometry() const override {
    const int dpi = printer_->resolution();
    const QRect paint = printer_->pageLayout().paintRectPixels(dpi);
    report::PageGeometry g;
    g.resolutionX = dpi;
    g.resolutionY = dpi;
    g.offsetX = paint.left();
    g.offsetY = paint.top();
    g.pageWidth = paint.width();
    g.pageHeight = paint.height();
    return g;
  }

  bool StartJob() override {
    // A PDF device cannot start without a file to write to.
    if (pdf_ && printer_->outputFileName().isEmpty()) return false;
    started_ = painter_.begin(printer_.get());
    firstPage_ = true;
    return started_;
  }

  bool PrintPage(std::span<const uint8_t> metafile) override {
    if (!NextSheet()) return false;
    const report::PageGeometry g = Geometry();
    // The sheet reaches one offset past the printable area on each side, and the window starts at
    // minus the offset: with an offset of 50, picture point (0,0) lands at device (50,50), the
    // printable corner, one unit per device pixel.
    const QRect sheet(0, 0, g.pageWidth + 2 * g.offsetX, g.pageHeight + 2 * g.offsetY);
    PainterCanvas canvas(painter_, sheet, QRect(-g.offsetX, -g.offsetY, sheet.width(), sheet.height()));
    return static_cast<bool>(report::PlayMetafile(metafile, canvas));
  }

  bool PrintPageFile(const report::PlaceableHeader& header,
                     std::span<const uint8_t> metafile) override {
    if (!NextSheet()) return false;
    // A page file's box is stretched over the whole paper instead, not just the printable area.
    const QRect sheet = printer_->pageLayout().fullRectPixels(printer_->resolution());
    PainterCanvas canvas(painter_, QRect(0, 0, sheet.width(), sheet.height()),
                         QRect(header.left, header.top, header.right - header.left,
                               header.bottom - header.top));
    return static_cast<bool>(report::PlayMetafile(metafile, canvas));
  }

  bool EndJob() override {
    if (!started_) return false;
    started_ = false;
    // started_ is cleared first, so a second EndJob answers false without ending the painter
    // again.
    return painter_.end();
  }

  void AbortJob() override {
    if (!started_) return;
    started_ = false;
    // Aborted before the painter ends, so the job is dropped rather than finished.
    printer_->abort();
    painter_.end();
  }

 private:
  // The first sheet is the one begin() opened; each later one needs newPage(), and a failure there
  // fails the page.
  bool NextSheet() {
    if (!started_) return false;
    if (!firstPage_ && !printer_->newPage()) return false;
    firstPage_ = false;
    return true;
  }

  std::unique_ptr<QPrinter> printer_;
  bool pdf_;
  // Declared after printer_, so it is destroyed before the printer it paints on.
  QPainter painter_;
  bool started_ = false;
  bool firstPage_ = true;
};

// Makes the printer of a device entry; null when the system does not know it.
std::unique_ptr<QPrinter> MakePrinter(const report::DeviceEntry& entry, bool* pdf) {
  *pdf = entry.value.rfind("PDF", 0) == 0;
  // A device value beginning with "PDF" makes a PDF writer rather than a system printer.
  if (*pdf) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setResolution(kPdfResolution);
    return printer;
  }
  std::string queue = entry.value;
  // "CUPS,Office" looks up the queue "Office"; a value without the prefix is looked up as it
  // stands.
  if (queue.rfind(kCupsDriver, 0) == 0) queue = queue.substr(sizeof kCupsDriver - 1);
  QPrinterInfo info = QPrinterInfo::printerInfo(Q(queue));
  // Falls back to the entry's own name when the value names no known queue.
  if (info.isNull()) info = QPrinterInfo::printerInfo(Q(entry.name));
  if (info.isNull()) return nullptr;
  return std::make_unique<QPrinter>(info, QPrinter::HighResolution);
}

void ApplySettings(QPrinter& printer, const report::PrintSettings& settings, bool pdf) {
  // Full-page mode puts the painter's origin at the paper's corner, which PrintPage's offsets rely
  // on.
  printer.setFullPage(true);
  const QPageSize size = PageSizeFor(settings.paper);
  if (size.isValid()) printer.setPageSize(size);
  printer.setPageOrientation(settings.paper.landscape ? QPageLayout::Landscape
                                                      : QPageLayout::Portrait);
  // Only the PDF device drops its margins; a system printer keeps its own printable area.
  if (pdf) printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Inch);
  // A copy count below 1 is raised to 1.
  printer.setCopyCount(std::max(1, settings.copies));
  if (!settings.outputFile.empty()) {
    // An output file turns even a system printer into a PDF writer to that file.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(Q(settings.outputFile));
  }
  printer.setDocName(Q(settings.documentName));
  printer.setCreator(QStringLiteral("Mivo Organizer"));
}

}  // namespace

// Lists profile entries first, then the system's printers, then the PDF device; the name set keeps
// the first entry of any name, so a profile entry hides a system printer of the same name.
std::vector<report::DeviceEntry> QtPrintSystem::Devices() {
  std::vector<report::DeviceEntry> devices;
  std::set<std::string> names;
  const std::string profile = platform::SystemProfilePath();
  for (const auto& key : platform::GetPrivateProfileKeys(kDevicesSection, profile)) {
    const std::string value = platform::GetPrivateProfileString(kDevicesSection, key, "", profile);
    if (names.insert(key).second) devices.push_back({key, value});
  }
  for (const QPrinterInfo& info : QPrinterInfo::availablePrinters()) {
    const std::string name = info.printerName().toStdString();
    if (names.insert(name).second) devices.push_back({name, kCupsDriver + name});
  }
  if (names.insert(kPdfDeviceName).second) devices.push_back({kPdfDeviceName, kPdfDeviceValue});
  return devices;
}

report::DefaultPrinterStatus QtPrintSystem::DefaultPrinter(report::DeviceEntry* entry) {
  const QPrinterInfo info = QPrinterInfo::defaultPrinter();
  // Reports kNoPrinter and leaves the entry untouched when the system has no default printer.
  if (info.isNull()) return report::DefaultPrinterStatus::kNoPrinter;
  const std::string name = info.printerName().toStdString();
  *entry = {name, kCupsDriver + name};
  return report::DefaultPrinterStatus::kFound;
}

std::unique_ptr<report::PrintDevice> QtPrintSystem::OpenDevice(
    const report::PrintSettings& settings) {
  report::DeviceEntry entry;
  // Null when the description cannot be parsed or the printer is unknown to the system.
  if (!report::ParsePrinterDescription(settings.printer, &entry)) return nullptr;
  bool pdf = false;
  auto printer = MakePrinter(entry, &pdf);
  if (!printer) return nullptr;
  ApplySettings(*printer, settings, pdf);
  return std::make_unique<QtPrintDevice>(std::move(printer), pdf);
}

bool QtPrintSystem::ShowPrintDialog(report::PrintDialogRequest& request) {
  // The dialogs need a widget application; with a plain core application the request is left
  // unchanged and false is returned.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
  bool accepted = false;
  OnGuiThread([&] {
    report::PrintSettings settings;
    settings.printer = request.printer;
    // With no printer named, the dialog opens on the system's default printer.
    if (settings.printer.empty()) {
      report::DeviceEntry entry;
      if (DefaultPrinter(&entry) == report::DefaultPrinterStatus::kFound) {
        settings.printer = report::DescribePrinter(entry);
      }
    }
    settings.copies = request.copies;
    settings.paper = request.paper;
    report::DeviceEntry entry;
    bool pdf = false;
    std::unique_ptr<QPrinter> printer;
    if (report::ParsePrinterDescription(settings.printer, &entry)) printer = MakePrinter(entry, &pdf);
    // An unparsable or unknown printer falls back to a plain printer so the dialog can still be
    // shown.
    if (!printer) printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    ApplySettings(*printer, settings, pdf);

    // The page setup dialog serves the system's printers; the PDF device is set up in the
    // print dialog, which has its page settings too.
    if (request.setup && printer->outputFormat() == QPrinter::NativeFormat) {
      QPageSetupDialog dialog(printer.get());
      accepted = dialog.exec() == QDialog::Accepted;
    } else {
      QPrintDialog dialog(printer.get());
      dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
      dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
      const report::PageRangeFields range = report::PageRangeForDialog(request);
      dialog.setOption(QAbstractPrintDialog::PrintPageRange, range.enabled);
      if (range.enabled) {
        // The upper limit is the request's maxPage when the range is unlimited, else the range's
        // end but never below minPage: minPage 1 with an end of 5 allows 1..5.
        dialog.setMinMax(request.minPage, range.unlimited ? request.maxPage : std::max(range.to, request.minPage));
        dialog.setFromTo(range.from, range.to);
        dialog.setPrintRange(QAbstractPrintDialog::PageRange);
      }
      accepted = dialog.exec() == QDialog::Accepted;
      if (accepted && range.enabled) {
        // The dialog's 0 means no page was entered, so the range computed for the dialog is kept.
        request.fromPage = uint16_t(dialog.fromPage() ? dialog.fromPage() : range.from);
        request.toPage = report::PageRangeFromDialog(
            request, uint16_t(dialog.toPage() ? dialog.toPage() : range.to));
      }
    }
    // A cancelled dialog returns here, leaving copies, printer, file and paper of the request as
    // they were.
    if (!accepted) return;
    request.copies = printer->copyCount();
    const std::string chosen = printer->printerName().toStdString();
    // The chosen printer is recorded as a system queue entry; an empty name keeps the printer the
    // request had.
    if (!chosen.empty()) request.printer = report::DescribePrinter({chosen, kCupsDriver + chosen});
    request.printToFile = !printer->outputFileName().isEmpty();
    if (request.printToFile) {
      // A file output chosen in the print dialog is confirmed in a save dialog; cancelling that
      // clears printToFile and leaves an empty file name.
      const QString file = QFileDialog::getSaveFileName(
          nullptr, QString::fromLatin1(report::kPrintToFileTitle), printer->outputFileName(),
          QStringLiteral("All files (*.*)"), nullptr, QFileDialog::DontUseNativeDialog);
      request.printToFile = !file.isEmpty();
      request.outputFile = file.toStdString();
    } else {
      request.outputFile.clear();
    }
    const QPageLayout layout = printer->pageLayout();
    request.paper.landscape = layout.orientation() == QPageLayout::Landscape;
    const QSizeF inches = layout.pageSize().size(QPageSize::Inch);
    // Code 0 makes the size count, rounded to thousandths of an inch: Letter gives 8500 by 11000,
    // and 8.2677 inches gives 8268.
    request.paper.paperCode = 0;
    request.paper.width = int32_t(inches.width() * 1000 + 0.5);
    request.paper.height = int32_t(inches.height() * 1000 + 0.5);
  });
  return accepted;
}

void InstallQtPrintSystem() {
  // Static, so the print system installed for the report engine lives for the rest of the program.
  static QtPrintSystem system;
  report::InstallPrintSystem(&system);
  InstallQtImageDecoder();
  // Image controls that name a page file show the page.
  qt::SetFileImageRenderer(RenderPageFile);
}

QImage RenderPageFile(const std::string& name, int width) {
  report::PageFileContents contents;
  if (report::ReadPageFile(name, &contents) != 0 || width <= 0) return {};
  const auto& h = contents.header;
  const int boxWidth = h.right - h.left, boxHeight = h.bottom - h.top;
  // The height keeps the page box's proportions: a width of 800 for a box 8500 by 11000 gives 800
  // * 11000 / 8500 = 1035 pixels.
  const int height = int(int64_t(width) * boxHeight / boxWidth);
  // A non-positive height, or a side above 20000 pixels, gives an empty image rather than a huge
  // allocation.
  if (height <= 0 || height > 20000 || width > 20000) return {};
  QImage image(width, height, QImage::Format_RGB32);
  // Filled white first, since the metafile draws only its marks and not the paper.
  image.fill(Qt::white);
  QPainter painter(&image);
  PainterCanvas canvas(painter, QRect(0, 0, width, height),
                       QRect(h.left, h.top, boxWidth, boxHeight));
  // A metafile that fails to play gives an empty image, not a partly drawn page.
  if (!report::PlayMetafile(contents.Metafile(), canvas)) return {};
  return image;
}

}  // namespace mivo::print
