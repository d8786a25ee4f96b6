// The per-thread error state and the lookup of error texts.
#include "runtime/core/error_state.h"

#include <atomic>

namespace mivo {

// Supplies the built-in text that ErrorText falls back to when no message text source is set or
// the source does not know the code.
std::string BuiltInErrorText(int code);  // error_texts.cpp

namespace {
// Each thread posts to and reads its own copy, so the error of one thread never shows in another's
// ERRORCODE().
thread_local ErrorState t_state;
// Atomic so that SetMessageTextSource may run on any thread while another thread looks up a text.
std::atomic<MessageTextSource> g_source{nullptr};
}  // namespace

ErrorState& CurrentErrorState() { return t_state; }

void PostError(int code) {
  if (code == errors::NoReport) return;
  // The whole state is reset before the new code is set, so a file, name or driver error from an
  // earlier operation never stays behind with a plain code.
  t_state = ErrorState{};
  t_state.code = code;
}

void PostFileError(int code, const void* file, const std::string& fileName) {
  if (code == errors::NoReport) return;
  t_state = ErrorState{};
  t_state.code = code;
  t_state.file = file;
  t_state.fileName = fileName;
}

void PostDriverError(int code, const void* file, const std::string& fileName, int driverCode,
                     const std::string& driverText, const std::string& driverTitle) {
  if (code == errors::NoReport) return;
  // Resets the state and records code, file and name first; the driver fields are then added on
  // top of that fresh state.
  PostFileError(code, file, fileName);
  t_state.driverCode = driverCode;
  t_state.driverText = driverText;
  t_state.driverTitle = driverTitle;
}

void ClearError() { t_state = ErrorState{}; }

int ERRORCODE() { return t_state.code; }
// Code 0 gives an empty text without consulting any table.
std::string ERROR() { return t_state.code == 0 ? std::string() : ErrorText(t_state.code); }
int FILEERRORCODE() { return t_state.driverCode; }
std::string FILEERROR() { return t_state.driverText; }
std::string ERRORFILE() { return t_state.fileName; }

std::string ErrorText(int code) {
  std::string text;
  // The source is loaded once, so the test and the call use the same function even if another
  // thread swaps it in between.
  if (MessageTextSource source = g_source.load(); source && source(code, &text)) return text;
  return BuiltInErrorText(code);
}

void SetMessageTextSource(MessageTextSource source) { g_source.store(source); }

}  // namespace mivo
