// The program: its globals shared by every procedure, its procedures and its entry.
//
// Every procedure runs its window on the thread it was called or started on; the frame
// (Main) runs on the program's first thread and starts the others with START.
#pragma once

#include <cstdint>
#include <string>

namespace mivo::app {

struct CommandLine;

// Request handed from a caller to the procedure it calls, and the response handed back
// (InsertRecord ... SelectRecord, RequestCompleted/RequestCancelled).
extern uint8_t GlobalRequest;
extern uint8_t GlobalResponse;
// The navigation request shared by update forms and browses.
extern int32_t VCRRequest;

// Procedures.
void Main();        // the application frame
void Splash();      // the credit window
void BrowseData();  // the list of the accounts
void UpdateData();  // the form of one account
void Help();        // the help window

// Stack sizes the frame starts its procedures with.
constexpr int32_t kBrowseStackSize = 50000;
constexpr int32_t kPrintStackSize = 50000;
constexpr int32_t kSplashStackSize = 25000;
constexpr int32_t kHelpStackSize = 25000;

// Starts the help window on a thread of its own (the Help buttons and F1).
void StartHelp();

// The program's entry: sets up the error manager, the settings and the dictionary, runs
// the frame and tears everything down again. Runs on the program's first thread under the
// window engine. Returns the exit status: 0, or 1 when the data folder cannot be used.
int ProgramEntry(const CommandLine& commandLine);

// The data folder the running program uses (set by ProgramEntry).
const std::string& DataFolder();

}  // namespace mivo::app
