// The error manager: message list, saved error state, placeholders and level dispatch.
#include "framework/error_manager.h"

#include <algorithm>
#include <cctype>

#include "runtime/core/ascii_text.h"
#include "runtime/core/error_state.h"
#include "runtime/core/runtime_errors.h"
#include "runtime/core/runtime_thread.h"
#include "runtime/window/message_box.h"

namespace mivo {
namespace {

using ascii::Upper;

// Module name that MIVO_ASSERT reports with each assertion of this file.
constexpr const char* kModule = "aberror";
// Appended to the filled-in text of a fatal message; the two leading spaces keep it apart from
// that text.
constexpr std::string_view kFatalTail = "  Press OK to end this application";

// Keeps at most `width` leading characters; shorter text comes back whole, so Cut("abc", 254) is
// "abc".
std::string Cut(std::string_view text, size_t width) {
  return std::string(text.substr(0, std::min(text.size(), width)));
}

// Replaces every occurrence of `placeholder` (in any case) by `value`. The search goes on
// behind each inserted value, so a value is never searched itself. The text stays within
// `limit` characters.
void Replace(std::string& text, std::string_view placeholder, std::string_view value,
             size_t limit) {
  const std::string key = Upper(placeholder);
  size_t from = 0;
  for (;;) {
    // Remade on each pass, because the replacement before it changed the text and its length.
    const std::string upper = Upper(text);
    const size_t at = upper.find(key, from);
    if (at == std::string::npos) return;
    text.replace(at, key.size(), value);
    if (text.size() > limit) text.resize(limit);
    // Example: replacing "%File" in "%File!" by "A%FileB" gives "A%FileB!" and from = 0 + 7, past
    // the inserted copy of the placeholder, so it is not replaced again.
    from = at + value.size();
    // Stops once the value reaches the end, as it does when `limit` has cut the text short.
    if (from >= text.size()) return;
  }
}

bool Contains(std::string_view text, std::string_view placeholder) {
  return Upper(text).find(Upper(placeholder)) != std::string::npos;
}

}  // namespace

void ErrorClass::Init() {
  // The list must exist before AddErrors, which asserts on it; current_ 0 means no message is
  // current until a lookup.
  Errors = std::make_unique<std::vector<ErrorEntry>>();
  current_ = 0;
  AddErrors(DefaultErrors());
  std::lock_guard lock(procNamesMutex_);
  ProcNames = std::make_unique<std::vector<ProcedureNameEntry>>();
}

void ErrorClass::Kill() {
  Errors.reset();
  current_ = 0;
  std::lock_guard lock(procNamesMutex_);
  ProcNames.reset();
}

void ErrorClass::AddErrors(ErrorBlock block) {
  MIVO_ASSERT(kModule, Errors != nullptr, "ErrorClass incorrectly initialized.");
  // `at` is the read offset; take hands out the next `bytes` bytes and advances it, asserting
  // first that they lie inside the block (at never exceeds the size, so the subtraction cannot
  // wrap).
  size_t at = 0;
  auto take = [&](size_t bytes) {
    MIVO_ASSERT(kModule, bytes <= block.size() - at, "Error block ends inside an entry.");
    const uint8_t* p = block.data() + at;
    at += bytes;
    return p;
  };
  auto takeText = [&]() {
    // A text is a length byte followed by that many bytes, so 0 to 255 characters; the view points
    // into the block rather than copying it.
    const size_t length = *take(1);
    return std::string_view(reinterpret_cast<const char*>(take(length)), length);
  };
  const uint8_t* countBytes = take(2);
  // Little-endian: the bytes 0x28 0x00 give a count of 40.
  const unsigned count = countBytes[0] | (countBytes[1] << 8);
  for (unsigned i = 0; i < count; ++i) {
    ErrorEntry entry;
    const uint8_t* idBytes = take(2);
    entry.Id = static_cast<uint16_t>(idBytes[0] | (idBytes[1] << 8));
    entry.Fatality = *take(1);
    entry.Title = takeText();
    entry.Message = takeText();
    bool added = true;
    try {
      // Appended after the earlier entries; SetId searches from the end, so a later definition of
      // the same id is the one found.
      Errors->push_back(entry);
    } catch (const std::bad_alloc&) {
      added = false;
    }
    MIVO_ASSERT(kModule, added, "Unable to add new error message to queue.");
  }
}

uint8_t ErrorClass::TakeBenign() { return LevelBenign; }

std::string ErrorClass::BoxTitle() const {
  // Only a file system error that has a driver caption replaces the message's own title.
  if (SaveErrorCode == errors::FileSystemError && !SaveFileErrorTitle.empty()) {
    return SaveFileErrorTitle;
  }
  return std::string(Current().Title);
}

uint8_t ErrorClass::TakeFatal() {
  const std::string title = BoxTitle();
  MESSAGE(SubsString() + std::string(kFatalTail), title, message_icon::Information, button::Ok,
          button::Ok);
  // A fatal error ends the program with a failure status, so the shell sees it failed.
  HaltAfterFatal(title);
}

void ErrorClass::TakeNotify() {
  MESSAGE(SubsString(), BoxTitle(), message_icon::Information, button::Ok, button::Ok);
}

uint8_t ErrorClass::TakeOther() { return TakeProgram(); }

uint8_t ErrorClass::TakeProgram() { return TakeFatal(); }

uint8_t ErrorClass::TakeUser() {
  const int32_t answer = MESSAGE(SubsString(), BoxTitle(), message_icon::Exclamation,
                                 button::Yes | button::No, button::Yes);
  // Yes maps to LevelBenign; any other answer gives LevelCancel.
  return answer == button::Yes ? LevelBenign : LevelCancel;
}

void ErrorClass::SetErrors() {
  SaveErrorCode = ERRORCODE();
  SaveError = Cut(ERROR(), kTextWidth);
  const int driverCode = FILEERRORCODE();
  // A driver code of 0 is stored as empty text, so %FileErrorCode then vanishes from the message.
  SaveFileErrorCode = driverCode != 0 ? std::to_string(driverCode) : std::string();
  SaveFileError = Cut(FILEERROR(), kTextWidth);
  SaveFileErrorTitle = Cut(CurrentErrorState().driverTitle, kTextWidth);
}

void ErrorClass::SetFile(std::string_view name) { FileName = Cut(name, kTextWidth); }

void ErrorClass::SetField(std::string_view name) { FieldName = Cut(name, kTextWidth); }

void ErrorClass::SetProcedureName(std::optional<std::string_view> name) {
  std::lock_guard lock(procNamesMutex_);
  MIVO_ASSERT(kModule, ProcNames != nullptr, "ErrorClass incorrectly initialized.");
  const int32_t thread = RunningThreadNumber();
  if (name) {
    ProcNames->push_back({thread, std::string(*name)});
    return;
  }
  // Searches backwards for the thread's newest row and erases it only when its name is non-empty;
  // std::next(row).base() is the forward iterator at that same row.
  for (auto row = ProcNames->rbegin(); row != ProcNames->rend(); ++row) {
    if (row->Thread != thread) continue;
    if (!row->Name.empty()) ProcNames->erase(std::next(row).base());
    return;
  }
}

std::string ErrorClass::GetProcedureName() const {
  std::lock_guard lock(procNamesMutex_);
  MIVO_ASSERT(kModule, ProcNames != nullptr, "ErrorClass incorrectly initialized.");
  const int32_t thread = RunningThreadNumber();
  // The newest row of the running thread wins, matching the push order of SetProcedureName.
  for (auto row = ProcNames->rbegin(); row != ProcNames->rend(); ++row) {
    if (row->Thread == thread) return row->Name;
  }
  return {};
}

std::string ErrorClass::SubsString() const {
  // One less than the buffer size, leaving room for the terminating NUL that the size counts.
  constexpr size_t limit = kSubstitutionSize - 1;
  std::string text = Cut(Current().Message, limit);
  const std::string errorCode = std::to_string(SaveErrorCode);
  // For a file system error %ErrorText shows the driver's text and code, otherwise the runtime's:
  // SaveError "Bad" with code 5 gives "Bad (5)".
  const std::string errorText =
      SaveErrorCode == errors::FileSystemError
          ? SaveFileError + " (" + SaveFileErrorCode + ")"
          : SaveError + " (" + errorCode + ")";
  // Longer placeholders go before their prefixes (%FileErrorCode, %FileError, %File; %ErrorCode,
  // %ErrorText, %Error); a shorter one would otherwise match the start of a longer one and leave
  // its tail behind.
  Replace(text, "%FileErrorCode", SaveFileErrorCode, limit);
  Replace(text, "%FileError", SaveFileError, limit);
  Replace(text, "%File", FileName, limit);
  Replace(text, "%ErrorCode", errorCode, limit);
  Replace(text, "%ErrorText", errorText, limit);
  Replace(text, "%Error", SaveError, limit);
  Replace(text, "%Message", MessageText, limit);
  Replace(text, "%Field", FieldName, limit);
  // The procedure name and the earlier definition are looked up only when the text asks for them;
  // the name lookup takes the procedure-name lock.
  if (Contains(text, "%Procedure")) Replace(text, "%Procedure", GetProcedureName(), limit);
  if (Contains(text, "%Previous")) Replace(text, "%Previous", PreviousText(), limit);
  return text;
}

std::string ErrorClass::PreviousText() const {
  // Walks the rows above the current one, nearest first, so it finds the definition just before
  // the current; with current_ at 1 the loop does not run.
  for (size_t row = current_ - 1; row >= 1; --row) {
    const ErrorEntry& entry = (*Errors)[row - 1];
    if (entry.Id == Current().Id) return std::string(entry.Message);
  }
  return {};
}

uint8_t ErrorClass::Throw(uint16_t id) {
  SetErrors();
  return TakeError(id);
}

uint8_t ErrorClass::ThrowMessage(uint16_t id, std::string_view message) {
  MessageText = Cut(message, kTextWidth);
  return Throw(id);
}

uint8_t ErrorClass::TakeError(uint16_t id) {
  SetId(id);
  // LevelCancel is handled like LevelUser, and any unknown level goes through TakeOther, which by
  // default ends in TakeFatal.
  switch (Current().Fatality) {
    case LevelBenign:
      return TakeBenign();
    case LevelUser:
    case LevelCancel:
      return TakeUser();
    case LevelProgram:
      return TakeProgram();
    case LevelFatal:
      return TakeFatal();
    case LevelNotify:
      TakeNotify();
      // Returns LevelNotify itself after the box, so the caller treats the event as handled.
      return LevelNotify;
    default:
      return TakeOther();
  }
}

int32_t ErrorClass::Message(uint16_t id, int32_t buttons, int32_t defaultButton) {
  SetId(id);
  const ErrorEntry& entry = Current();
  // Uses the message's own title rather than BoxTitle, with the saved error state left as it
  // stands.
  return MESSAGE(SubsString(), entry.Title, message_icon::Exclamation, buttons, defaultButton);
}

const ErrorEntry& ErrorClass::Current() const {
  MIVO_ASSERT(kModule, Errors != nullptr && current_ >= 1 && current_ <= Errors->size(),
              "ErrorClass has no current message.");
  return (*Errors)[current_ - 1];
}

uint8_t ErrorClass::SetId(uint16_t id, size_t start) {
  MIVO_ASSERT(kModule, Errors != nullptr, "ErrorClass not correctly initialized");
  // Starts at the lower of `start` and the list size and walks towards row 1, so the newest
  // definition comes first; an empty list returns LevelNotify at once.
  for (size_t row = std::min(start, Errors->size()); row >= 1; --row) {
    if ((*Errors)[row - 1].Id == id) {
      current_ = row;
      return LevelBenign;
    }
  }
  return LevelNotify;
}

void ErrorClass::SetId(uint16_t id) {
  MIVO_ASSERT(kModule, Errors != nullptr, "ErrorClass not correctly initialized");
  // Scans from the last row; an id that no block defined stops at the assertion.
  const bool found = SetId(id, Errors->size()) == LevelBenign;
  MIVO_ASSERT(kModule, found, "Identifier not found.");
}

}  // namespace mivo
