// Printers as the report engine sees them: the system's list of printer devices, the default
// printer, the device a report prints on, and the print and print-setup dialogs.
//
// The engine knows no display or printing library. A print backend (the Qt one lives in
// runtime/display/print/) installs a PrintSystem; without one the program has no printers,
// preview pages are laid out for the standard page (StandardPage), and printing fails
// quietly as for a report without a printer.
//
// Contract of a PrintSystem:
//  - Devices() lists the printers as the "Devices" section of the system profile does: one
//    entry per printer, its name and its value (driver and port, "CUPS,queue"); the entries
//    of the profile's own "Devices" section come first, then the system's printers, then
//    the "PDF" device, which writes a PDF file.
//  - DefaultPrinter() says which printer is the default, that there is none (not an error),
//    or that the system failed to tell (the engine raises run-time error 524).
//  - OpenDevice() prepares a printer for one report; StartJob starts its print job (false:
//    the job could not be started and the report is marked failed).
//  - ShowPrintDialog() is called with the runtime lock released and may block.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "runtime/report/placeable_header.h"

namespace mivo::report {

struct DeviceEntry {
  std::string name;   // "Office Laser", "PDF"
  std::string value;  // driver and port: "CUPS,Office_Laser", "PDF,FILE:"
};

// The printer a report uses: the entry's name, a comma and the entry's value
// ("Office Laser,CUPS,Office_Laser"); empty = the default printer.
std::string DescribePrinter(const DeviceEntry& entry);
// Splits a description back into its entry; false when it has no comma.
bool ParsePrinterDescription(const std::string& description, DeviceEntry* entry);

// Chooses a printer from `devices`: a number (1-based) selects the n-th entry; a name the
// entry whose name equals it, else the first whose name begins with it (both blind to case).
std::optional<DeviceEntry> ChoosePrinter(const std::vector<DeviceEntry>& devices,
                                         const std::string& nameOrNumber);

// Paper a report asks for (sizes in thousandths of an inch; 0 = the printer's own).
struct PaperRequest {
  int32_t paperCode = 0;  // 1 letter, 5 legal, 9 A4, 0 custom
  int32_t width = 0;
  int32_t height = 0;
  bool landscape = false;
};

// What a report prints with.
struct PrintSettings {
  std::string printer;     // a printer description; empty = the default printer
  int32_t copies = 1;
  std::string outputFile;  // print to file (or the PDF device's file); empty = none
  PaperRequest paper;
  std::string documentName;  // the print job's title
};

// The standard page of a system without printers: letter paper at 600 dots per inch with
// quarter-inch unprintable margins.
PageGeometry StandardPage();

class PrintDevice {
 public:
  virtual ~PrintDevice() = default;
  // The printable page, the offsets and the resolutions, in device units.
  virtual PageGeometry Geometry() const = 0;
  virtual bool StartJob() = 0;
  // Plays one page's metafile (window origin and extent as the engine records them: device
  // units from the printable area's corner) onto a new printer page. False: the page failed.
  virtual bool PrintPage(std::span<const uint8_t> metafile) = 0;
  // Prints a page file's picture, scaled from its bounding box onto the whole sheet.
  virtual bool PrintPageFile(const PlaceableHeader& header, std::span<const uint8_t> metafile) = 0;
  virtual bool EndJob() = 0;
  virtual void AbortJob() = 0;
};

enum class DefaultPrinterStatus : uint8_t { kFound, kNoPrinter, kFailed };

// The fields of a print or print-setup dialog and what the person chose in it.
struct PrintDialogRequest {
  static constexpr uint16_t kNotGiven = 0xFFFF;   // no page range: the page fields are off
  static constexpr uint16_t kUnlimited = 0xFFFE;  // "to" page without limit
  bool setup = false;     // the print setup dialog instead of the print dialog
  std::string printer;    // a printer description; empty = the default printer
  int32_t copies = 1;
  uint16_t fromPage = kNotGiven;
  uint16_t toPage = kNotGiven;
  uint16_t minPage = 1;
  uint16_t maxPage = kUnlimited;
  bool printToFile = false;
  std::string outputFile;
  PaperRequest paper;
};

// The rules a dialog backend follows for the page range.
struct PageRangeFields {
  bool enabled = false;  // false when from or to is not given
  uint16_t from = 0;
  uint16_t to = 0;       // shown value: the highest page when unlimited
  bool unlimited = false;
};
PageRangeFields PageRangeForDialog(const PrintDialogRequest& request);
// The "to" page to hand back: 0xFFFE again when it was unlimited and left at its maximum.
uint16_t PageRangeFromDialog(const PrintDialogRequest& request, uint16_t shownTo);

// The print-to-file dialog's title and filter (a description and its pattern, "|" between).
constexpr char kPrintToFileTitle[] = "Print To File...";
constexpr char kPrintToFileFilter[] = "All files (*.*)|*.*";

class PrintSystem {
 public:
  virtual ~PrintSystem() = default;
  virtual std::vector<DeviceEntry> Devices() = 0;
  virtual DefaultPrinterStatus DefaultPrinter(DeviceEntry* entry) = 0;
  // Null when the printer cannot be opened (unknown, gone).
  virtual std::unique_ptr<PrintDevice> OpenDevice(const PrintSettings& settings) = 0;
  // True when the person confirmed; `request` then holds the choices.
  virtual bool ShowPrintDialog(PrintDialogRequest& request) = 0;
};

// The installed print system (null = none). Not thread-safe: installed at start-up.
PrintSystem* CurrentPrintSystem();
PrintSystem* InstallPrintSystem(PrintSystem* system);  // returns the previous one

// The printers of the installed system ("Devices"): empty without one.
std::vector<DeviceEntry> PrinterDevices();
// The default printer: none when the system has no printer; raises run-time error 524 when
// the system fails to tell.
std::optional<DeviceEntry> DefaultPrinter();
// Opens the printer of `settings` (the default printer when it names none) for printing page
// files later; null when there is no such printer or no print system. May raise 524 as
// DefaultPrinter does.
std::unique_ptr<PrintDevice> OpenPrinter(PrintSettings settings);
// Shows the print (or print-setup) dialog with the runtime lock released. False when the
// person cancelled or there is no print system.
bool PrintDialog(PrintDialogRequest& request);

}  // namespace mivo::report
