// PrintDAT:KeyCompany: every account in company order, one detail line each, while the
// progress window shows how far it has got; then the preview and the printer.
#include "app/report_procedures.h"

#include <cstdlib>
#include <memory>

#include "app/dictionary.h"
#include "app/password_display.h"
#include "app/procedure_window.h"
#include "app/program.h"
#include "app/program_settings.h"
#include "framework/browse_step.h"
#include "framework/report_manager.h"
#include "framework/report_preview.h"
#include "framework/report_process.h"
#include "runtime/core/runtime_errors.h"
#include "runtime/report/report.h"
#include "runtime/views/view.h"
#include "runtime/window/description.h"
#include "runtime/window/engine.h"

namespace mivo::app {
namespace {

// Controls of the progress window, in control-number order.
enum ProgressControl : int32_t {
  kProgressThermometer = 1,
  kProgressUserString = 2,
  kProgressPctText = 3,
  kProgressCancel = 4,
};

constexpr int32_t kDetailBand = 1;  // ?Detail
constexpr char kProcedureName[] = "PrintDAT:KeyCompany";
constexpr char kReportModule[] = "mivo$mivo005";
constexpr char kReportStructure[] = "P1$Report";
// What the report prints for a password that is set, while passwords are hidden.
constexpr char kHiddenPassword[] = "********";
constexpr char kPdfName[] = "Mivo Companies.pdf";

// The value of a field of the running thread's DAT:Record as the report shows it.
std::string FieldText(DataField field) { return FieldToText(DATA.Current().Field(field)); }

struct PrintLocals {
  ProcedureWindow ProgressWindow{"mivo005", "P1$ProgressWindow"};
  uint8_t ProgressThermometer = 0;
  std::unique_ptr<report::Report> Report;
  views::View ProcessView{views::ViewDeclaration(DATA)};
  StepStringClass ProgressMgr;
  std::unique_ptr<PrintPreviewClass> Previewer;
  uint8_t FilesOpened = 0;
  std::string PdfFile;  // the PDF file of a run without the preview; empty = the preview
};

// ThisReport: one detail line per record.
class PrintProcess : public ProcessClass {
 public:
  explicit PrintProcess(PrintLocals& locals) : locals_(locals) {}

  uint8_t TakeRecord() override {
    const uint8_t result = ProcessClass::TakeRecord();
    locals_.Report->Print(kDetailBand);
    return result;
  }

 private:
  PrintLocals& locals_;
};

// ThisWindow.
class PrintWindowManager : public ReportManager {
 public:
  PrintWindowManager(PrintLocals& locals, PrintProcess& process)
      : locals_(locals), process_(process) {}

  uint8_t Init() override {
    GlobalErrors.SetProcedureName(kProcedureName);
    Request = GlobalRequest;
    if (const uint8_t result = ReportManager::Init(); result != 0) return result;
    FirstField = kProgressThermometer;
    VCRRequest = &app::VCRRequest;
    Errors = &GlobalErrors;
    GlobalRequest = 0;
    GlobalResponse = 0;
    // A file that cannot be opened has been reported; nothing is printed.
    if (Relate_DATA->Open() != LevelBenign) return LevelNotify;
    locals_.FilesOpened = 1;
    locals_.ProgressWindow.Open();
    Opened = 1;
    WindowEngine& engine = *WindowEngine::Current();
    uint8_t* thermometer = &locals_.ProgressThermometer;
    engine.Bind(kProgressThermometer,
                ControlBinding{[thermometer] { return std::to_string(*thermometer); }, {}});
    locals_.ProgressMgr.Init(step_control::Alpha | step_control::Digits, step_lookup::Runtime);
    process_.Init(locals_.ProcessView, *Relate_DATA, kProgressPctText, thermometer,
                  &locals_.ProgressMgr, DATA.Current().Field(DAT_COMPANY));
    process_.AddSortOrder(&DAT_KeyCompany());
    AddItem(kProgressCancel, RequestCancelled);
    ReportManager::Init(process_, *locals_.Report, locals_.Previewer.get());
    engine.SetText(kProgressUserString, "");
    Relate_DATA->SetQuickScan(1, 1);
    locals_.Previewer->AllowUserZoom = 1;
    locals_.Previewer->INIMgr = &INIMgr;
    if (!locals_.PdfFile.empty()) {
      SkipPreview = 1;
      locals_.Previewer->PdfFile = locals_.PdfFile;
    }
    SetAlerts();
    return LevelBenign;
  }

  uint8_t Kill() override {
    if (const uint8_t result = ReportManager::Kill(); result != 0) return result;
    if (locals_.FilesOpened) Relate_DATA->Close();
    GlobalErrors.SetProcedureName();
    return LevelBenign;
  }

 private:
  PrintLocals& locals_;
  PrintProcess& process_;
};

// The report's fields: the record's values, the password masked while passwords are hidden.
void BindReport(report::Report& report) {
  report.BindUse("DAT:COMPANY", [] { return FieldText(DAT_COMPANY); });
  report.BindUse("DAT:RATES", [] { return FieldText(DAT_RATES); });
  report.BindUse("DAT:USERID", [] { return FieldText(DAT_USERID); });
  const bool hidden = PasswordsHidden();
  report.BindUse("DAT:PASSWORD", [hidden] {
    std::string password = FieldText(DAT_PASSWORD);
    if (!hidden) return password;
    return password.find_first_not_of(' ') == std::string::npos ? std::string() : std::string(kHiddenPassword);
  });
  report.BindUse("DAT:REFURL", [] { return FieldText(DAT_REFURL); });
  report.BindUse("DAT:RECEIVEDCHECK", [] { return FieldText(DAT_RECEIVEDCHECK); });
}

// Runs the procedure; 0 when its pages were printed (or saved), else 1.
int RunReport(const std::string& pdfFile) {
  PrintLocals locals;
  locals.PdfFile = pdfFile;
  auto loaded = LoadStructure(kReportModule, kReportStructure);
  if (!loaded || !loaded->structure.IsReport()) {
    RaiseRuntimeError(runtime_error::CannotOpenWindow, std::string(kReportModule) + " " + kReportStructure);
  }
  locals.Report = std::make_unique<report::Report>(loaded->structure);
  BindReport(*locals.Report);
  locals.Report->Settings().documentName = "Mivo Companies";
  locals.Previewer = std::make_unique<PrintPreviewClass>();
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    locals.Previewer->DefaultPdfFile = std::string(home) + "/" + kPdfName;
  }
  if (PasswordsHidden()) locals.Previewer->Note = "passwords hidden";
  PrintProcess thisReport(locals);
  PrintWindowManager thisWindow(locals, thisReport);
  GlobalResponse = thisWindow.Run();
  const bool printed = GlobalResponse == RequestCompleted && thisWindow.Printed;
  locals.Previewer.reset();
  if (WindowEngine* engine = WindowEngine::Current(); engine != nullptr) {
    const WindowHandle progress = locals.ProgressWindow.Handle();
    if (progress != 0 && engine->IsOpen(progress)) engine->Close(progress);
  }
  if (locals.Report->IsOpen()) locals.Report->Close();
  return printed ? 0 : 1;
}

}  // namespace

void PrintDAT_KeyCompany() { RunReport({}); }

int PrintDAT_KeyCompanyToPdf(const std::string& pdfFile) { return RunReport(pdfFile); }

}  // namespace mivo::app
