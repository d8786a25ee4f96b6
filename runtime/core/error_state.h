// The runtime's error state: the outcome of the last operation of the running thread.
//
// Every file, queue and view operation posts exactly one code (0 on success); -1 means
// "nothing to report" and leaves the state untouched. ERRORCODE(), ERROR(), FILEERRORCODE(),
// FILEERROR() and ERRORFILE() read it. The state is kept per runtime thread.
#pragma once

#include <string>

namespace mivo {

struct ErrorState {
  int code = 0;                 // 0 = success
  const void* file = nullptr;   // the file descriptor the error occurred on, if any
  std::string fileName;         // that file's label or name, for ERRORFILE()
  int driverCode = 0;           // driver-specific error, FILEERRORCODE()
  std::string driverText;       // its text, FILEERROR()
  std::string driverTitle;      // the caption a message box reporting it carries; empty: the
                                // message's own
};

// The running thread's error state.
ErrorState& CurrentErrorState();

// Posts an error code: -1 leaves the state as it is; anything else replaces it.
void PostError(int code);
void PostFileError(int code, const void* file, const std::string& fileName);
void PostDriverError(int code, const void* file, const std::string& fileName, int driverCode,
                     const std::string& driverText, const std::string& driverTitle = {});
void ClearError();

int ERRORCODE();
std::string ERROR();
int FILEERRORCODE();
std::string FILEERROR();
std::string ERRORFILE();

// The text of an error code from the program's message string table; an unknown code gives
// "Unknown Error Posted".
std::string ErrorText(int code);

// The message string table can come from the program's resources, so that a translated table
// changes every text. The source answers true and fills `text` when it knows the code.
using MessageTextSource = bool (*)(int code, std::string* text);
void SetMessageTextSource(MessageTextSource source);

// Well-known codes.
namespace errors {
constexpr int NoError = 0;
constexpr int NoReport = -1;
constexpr int FileNotFound = 2;
constexpr int PathNotFound = 3;
constexpr int TooManyOpenFiles = 4;
constexpr int AccessDenied = 5;
constexpr int InsufficientMemory = 8;
constexpr int EntryNotFound = 30;
constexpr int FileIsLocked = 32;
constexpr int RecordNotAvailable = 33;
constexpr int RecordNotFound = 35;
constexpr int InvalidDataFile = 36;
constexpr int FileNotOpen = 37;
constexpr int InvalidKeyFile = 38;
constexpr int DuplicateKey = 40;
constexpr int RecordHeld = 43;
constexpr int InvalidFilename = 45;
constexpr int KeyMustBeRebuilt = 46;
constexpr int InvalidRecordDeclaration = 47;
constexpr int UnableToLogTransaction = 48;
constexpr int FileAlreadyOpen = 52;
constexpr int NoCreateAttribute = 54;
constexpr int LogoutAlreadyActive = 56;
constexpr int ExclusiveAccessRequired = 63;
constexpr int SharingViolation = 64;
constexpr int UnableToRollback = 65;
constexpr int InvalidFieldType = 75;
constexpr int UnsupportedDataType = 79;
constexpr int UnsupportedFunction = 80;
constexpr int UnknownError = 81;
constexpr int InvalidKeyLength = 88;
constexpr int ChangedByAnotherStation = 89;
constexpr int FileSystemError = 90;
constexpr int LogoutNotActive = 91;
constexpr int OsErrorBase = 300;
}  // namespace errors

}  // namespace mivo
