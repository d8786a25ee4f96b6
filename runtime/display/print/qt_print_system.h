// The report engine's printers through Qt's print support: the system's printers (CUPS),
// the "PDF" device that writes a PDF file, printing pages onto them, the print and print
// setup dialogs, and page files rendered as images for a preview.
//
// InstallQtPrintSystem() makes it the engine's print system and installs the decoder of
// image controls and the renderer of page files shown in image controls (the preview); it needs a QGuiApplication (a QApplication for the dialogs), which may run
// on the offscreen platform. Devices, in order: the entries of the system profile's
// "Devices" section, the printers Qt reports ("CUPS,queue"), then "PDF" ("PDF,FILE:").
// The default printer is the system's default; without one the program has no default
// printer (the PDF device is only used when chosen).
#pragma once

#include <QImage>

#include <memory>
#include <string>

#include "runtime/report/print_system.h"

namespace mivo::print {

// The name and value of the PDF device.
constexpr char kPdfDeviceName[] = "PDF";
constexpr char kPdfDeviceValue[] = "PDF,FILE:";
// The resolution at which the PDF device lays out its pages.
constexpr int kPdfResolution = 600;

class QtPrintSystem final : public report::PrintSystem {
 public:
  std::vector<report::DeviceEntry> Devices() override;
  report::DefaultPrinterStatus DefaultPrinter(report::DeviceEntry* entry) override;
  std::unique_ptr<report::PrintDevice> OpenDevice(const report::PrintSettings& settings) override;
  bool ShowPrintDialog(report::PrintDialogRequest& request) override;
};

// Installs a QtPrintSystem (kept for the life of the program) as the engine's print system.
void InstallQtPrintSystem();

// Renders a page file onto an image `width` pixels wide (height from the page's proportions),
// white background. A null image when the file cannot be read or played.
QImage RenderPageFile(const std::string& name, int width);

}  // namespace mivo::print
