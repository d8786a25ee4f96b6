// Printers as the report engine sees them: choosing, the default printer, the dialogs.
#include "runtime/report/print_system.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "runtime/report/report_errors.h"
#include "runtime/window/engine.h"
#include "runtime/core/runtime_errors.h"

namespace mivo::report {

namespace {

// The print system shared by all the free functions below; null means there is none. Only
// InstallPrintSystem changes it.
PrintSystem* g_system = nullptr;

bool EqualNoCase(std::string_view a, std::string_view b) {
  // The sizes are compared first, so std::equal never reads past the end of `b`.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

// Example: name "Office Laser" and value "CUPS,Office_Laser" give "Office
// Laser,CUPS,Office_Laser".
std::string DescribePrinter(const DeviceEntry& entry) { return entry.name + "," + entry.value; }

bool ParsePrinterDescription(const std::string& description, DeviceEntry* entry) {
  // Splits at the first comma, so a name must not contain a comma, while the value may (its driver
  // and port are separated by one).
  const size_t comma = description.find(',');
  if (comma == std::string::npos) return false;
  entry->name = description.substr(0, comma);
  entry->value = description.substr(comma + 1);
  return true;
}

std::optional<DeviceEntry> ChoosePrinter(const std::vector<DeviceEntry>& devices,
                                         const std::string& nameOrNumber) {
  // An empty string would match every name as a prefix, so it chooses nothing.
  if (nameOrNumber.empty()) return std::nullopt;
  int number = 0;
  const char* end = nameOrNumber.data() + nameOrNumber.size();
  // The whole string must parse as a number. "2" selects the second device, while "2x" or " 2"
  // fall through to name matching. "0", "-1" or a number past the end choose nothing, and names
  // are not tried for them.
  if (auto [ptr, ec] = std::from_chars(nameOrNumber.data(), end, number);
      ec == std::errc() && ptr == end) {
    if (number >= 1 && size_t(number) <= devices.size()) return devices[size_t(number) - 1];
    return std::nullopt;
  }
  // Exact matches are tried before prefixes. With "PDF Writer" listed before "PDF", "pdf" still
  // picks "PDF".
  for (const auto& d : devices) {
    if (EqualNoCase(d.name, nameOrNumber)) return d;
  }
  for (const auto& d : devices) {
    if (d.name.size() >= nameOrNumber.size() &&
        EqualNoCase(std::string_view(d.name).substr(0, nameOrNumber.size()), nameOrNumber)) {
      return d;
    }
  }
  return std::nullopt;
}

PageGeometry StandardPage() {
  PageGeometry g;
  g.resolutionX = 600;
  g.resolutionY = 600;
  g.offsetX = 150;
  g.offsetY = 150;
  // 5100 x 6600 dots at 600 dpi is 8.5 x 11 inches. A 150-dot (quarter-inch) offset on each side
  // leaves 4800 x 6300 printable.
  g.pageWidth = 5100 - 2 * g.offsetX;
  g.pageHeight = 6600 - 2 * g.offsetY;
  return g;
}

PageRangeFields PageRangeForDialog(const PrintDialogRequest& request) {
  PageRangeFields f;
  // Both ends must be given; otherwise the fields stay disabled with their defaults.
  if (request.fromPage == PrintDialogRequest::kNotGiven ||
      request.toPage == PrintDialogRequest::kNotGiven) {
    return f;
  }
  f.enabled = true;
  f.from = request.fromPage;
  f.unlimited = request.toPage == PrintDialogRequest::kUnlimited;
  // An unlimited range shows the highest page. Example: from 1, to 0xFFFE and maxPage 40 show as
  // 1..40.
  f.to = f.unlimited ? request.maxPage : request.toPage;
  return f;
}

uint16_t PageRangeFromDialog(const PrintDialogRequest& request, uint16_t shownTo) {
  const PageRangeFields f = PageRangeForDialog(request);
  // With the fields disabled, `shownTo` is ignored and the request's own value is handed back.
  if (!f.enabled) return request.toPage;
  // Continuing the example: shownTo 40 returns 0xFFFE, while 12 returns 12.
  if (f.unlimited && shownTo >= f.to) return PrintDialogRequest::kUnlimited;
  return shownTo;
}

PrintSystem* CurrentPrintSystem() { return g_system; }

PrintSystem* InstallPrintSystem(PrintSystem* system) {
  PrintSystem* previous = g_system;
  g_system = system;
  return previous;
}

std::vector<DeviceEntry> PrinterDevices() {
  return g_system ? g_system->Devices() : std::vector<DeviceEntry>{};
}

std::optional<DeviceEntry> DefaultPrinter() {
  if (!g_system) return std::nullopt;
  DeviceEntry entry;
  switch (g_system->DefaultPrinter(&entry)) {
    case DefaultPrinterStatus::kFound: return entry;
    case DefaultPrinterStatus::kNoPrinter: return std::nullopt;
    // kFailed leaves the switch and raises the run-time error; the other two statuses return.
    case DefaultPrinterStatus::kFailed: break;
  }
  RaiseRuntimeError(kErrorOpeningPrinter);
}

std::unique_ptr<PrintDevice> OpenPrinter(PrintSettings settings) {
  if (!g_system) return nullptr;
  // `settings` is taken by value, so filling in the default printer here does not change the
  // caller's copy.
  if (settings.printer.empty()) {
    auto printer = DefaultPrinter();
    if (!printer) return nullptr;
    settings.printer = DescribePrinter(*printer);
  }
  return g_system->OpenDevice(settings);
}

bool PrintDialog(PrintDialogRequest& request) {
  if (!g_system) return false;
  WindowEngine* engine = WindowEngine::Current();
  // Only a thread that holds the engine's lock releases it around the dialog, which may block. Any
  // other thread calls straight through.
  if (engine && engine->Lock().HeldByCurrentThread()) {
    RuntimeLockRelease released(engine->Lock());
    return g_system->ShowPrintDialog(request);
  }
  return g_system->ShowPrintDialog(request);
}

}  // namespace mivo::report
