// The program's entry: the error manager, the settings, the data folder and the dictionary
// around the frame, set up in this order and torn down in the reverse one.
#include <cstdio>
#include <string>

#include "app/command_line.h"
#include "app/dictionary.h"
#include "app/file_locations.h"
#include "app/program.h"
#include "app/program_settings.h"
#include "app/report_procedures.h"
#include "resources/resources.h"
#include "runtime/window/engine.h"
#include "runtime/window/event_codes.h"
#include "runtime/window/message_box.h"

namespace mivo::app {
namespace {

constexpr const char* kProgramIni = "mivo.INI";
constexpr int kExitCannotStart = 1;

std::string& DataFolderValue() {
  static std::string folder;
  return folder;
}

// The frame has closed with its lists. Windows it does not own (the splash, the help) close
// with it, and every procedure ends, and so lets go of DATA, before the settings are written
// and the dictionary goes.
void FinishOtherProcedures() {
  WindowEngine& engine = *WindowEngine::Current();
  const int self = engine.ThreadNumber();
  for (int thread = 1; thread <= WindowEngine::MaxThreads; ++thread) {
    if (thread != self) engine.PostEvent(event::CloseWindow, 0, thread);
  }
  engine.WaitForThreads();
}

}  // namespace

uint8_t GlobalRequest = 0;
uint8_t GlobalResponse = 0;
int32_t VCRRequest = 0;

const std::string& DataFolder() { return DataFolderValue(); }

int ProgramEntry(const CommandLine& commandLine) {
  // 1. The runtime's start-up for the program: its resources and their message texts.
  resources::InstallMessageTable();
  // 2.-3. The error manager and the settings.
  GlobalErrors.Init();
  INIMgr.Init(kProgramIni);

  // The data folder, created on the first run; the program cannot work without it.
  DataFolderValue() = ChooseDataFolder(commandLine.dataFolder, INIMgr.DataFolder);
  std::string problem;
  if (!PrepareDataFolder(DataFolderValue(), &problem)) {
    std::fprintf(stderr, "mivo: %s\n", problem.c_str());
    std::string shown = problem;
    for (size_t at = shown.find('\n'); at != std::string::npos; at = shown.find('\n', at)) {
      shown.replace(at, 1, "|");
    }
    MESSAGE(shown, "Mivo Organizer", message_icon::Exclamation);
    INIMgr.Kill();
    GlobalErrors.Kill();
    return kExitCannotStart;
  }
  SetDataFolder(DataFolderValue());

  DctInit();        // 4.
  int status = 0;
  if (!commandLine.printPdf.empty()) {
    // A script's run: the report into the file, no frame; the settings stay as they were.
    status = PrintDAT_KeyCompanyToPdf(commandLine.printPdf);
  } else {
    Main();           // 5.
    FinishOtherProcedures();
    INIMgr.Update();  // 6.
  }
  INIMgr.Kill();    // 7.
  DctKill();        // 8.
  GlobalErrors.Kill();  // 9.
  return status;
}

}  // namespace mivo::app
