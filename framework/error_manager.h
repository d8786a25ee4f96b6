// The error manager: the framework's one channel for telling the user about problems.
//
// Callers name a message by its id, optionally set the file, field and message text it should
// mention, and throw it. ErrorClass finds the newest definition of the id, saves the runtime's
// error state, fills in the placeholders of the text, shows a box whose buttons depend on the
// message's level and returns a level that tells the caller how to go on.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mivo {

// Error levels: stored with each message and returned by nearly every framework operation.
constexpr uint8_t LevelBenign = 0;   // go on
constexpr uint8_t LevelUser = 1;     // ask the user
constexpr uint8_t LevelProgram = 2;  // a programming error, handled as fatal
constexpr uint8_t LevelFatal = 3;    // could not be done; in an event loop: stop
constexpr uint8_t LevelCancel = 4;   // the user declined
constexpr uint8_t LevelNotify = 5;   // did not happen; the event is handled

// Ids of the default messages.
namespace msg {
constexpr uint16_t RetrieveRecord = 1;
constexpr uint16_t AccessDenied = 2;
constexpr uint16_t AddAnother = 3;
constexpr uint16_t InsertFailed = 4;
constexpr uint16_t AddNewRecord = 5;
constexpr uint16_t ChangedByOtherStation = 6;
constexpr uint16_t ChangesDisplayed = 7;
constexpr uint16_t ConfirmCancel = 8;
constexpr uint16_t ConfirmDelete = 9;
constexpr uint16_t CreateFailed = 10;
constexpr uint16_t DeleteFailed = 11;
constexpr uint16_t DeleteIllegal = 12;
constexpr uint16_t DuplicateKey = 13;
constexpr uint16_t FieldNotInFile = 14;
constexpr uint16_t FieldNotInList = 15;
constexpr uint16_t FieldOutOfRange = 16;
constexpr uint16_t FieldTooHigh = 17;
constexpr uint16_t FieldTooLow = 18;
constexpr uint16_t FileLoadFailed = 19;
constexpr uint16_t InsertIllegal = 20;
constexpr uint16_t LogoutFailed = 21;
constexpr uint16_t NoRecords = 22;
constexpr uint16_t OpenFailed = 23;
constexpr uint16_t ProcedureToDo = 24;
constexpr uint16_t PutFailed = 25;
constexpr uint16_t RebuildFailed = 26;
constexpr uint16_t RebuildKey = 27;
constexpr uint16_t RecordHeld = 28;
constexpr uint16_t RestrictDelete = 30;
constexpr uint16_t RestrictUpdate = 31;
constexpr uint16_t AutoIncrementFailed = 32;
constexpr uint16_t RetryDelete = 33;
constexpr uint16_t RetrySave = 34;
constexpr uint16_t SaveRecord = 35;
constexpr uint16_t BeginningOfFile = 36;
constexpr uint16_t EndOfFile = 37;
constexpr uint16_t UpdateIllegal = 38;
constexpr uint16_t UseClosedFile = 39;
constexpr uint16_t ViewOpenFailed = 40;
constexpr uint16_t QueryColumnUnsupported = 41;
}  // namespace msg

// An error block: message definitions packed as AddErrors reads them (little-endian, no
// padding): a USHORT count, then per entry a USHORT id, a BYTE level, a length byte and the
// title, a length byte and the text. The block must outlive the ErrorClass it is added to:
// the message list refers to its bytes.
using ErrorBlock = std::span<const uint8_t>;

// The framework's default block of 40 messages (static data of the program).
ErrorBlock DefaultErrors();

// One message definition, for building a block of one's own.
struct ErrorDefinition {
  uint16_t id;
  uint8_t level;
  std::string_view title;    // at most 255 characters
  std::string_view message;  // at most 255 characters
};

// Packs definitions into an error block, in the given order. A title or text longer than a
// length byte can hold is a programming error (an assertion of aberror).
std::vector<uint8_t> PackErrorBlock(std::span<const ErrorDefinition> definitions);

// One row of the message list. Title and text refer to the bytes of their block.
struct ErrorEntry {
  uint16_t Id = 0;
  std::string_view Message;
  std::string_view Title;
  uint8_t Fatality = 0;
};

// One row of the procedure-name list: the innermost names of each thread come last.
struct ProcedureNameEntry {
  int32_t Thread = 0;
  std::string Name;
};

class ErrorClass {
 public:
  static constexpr size_t kTextWidth = 254;        // FieldName, FileName, MessageText ...
  static constexpr size_t kSubstitutionSize = 2000;  // the buffer SubsString works in (with NUL)

  ErrorClass() = default;
  virtual ~ErrorClass() = default;
  ErrorClass(const ErrorClass&) = delete;
  ErrorClass& operator=(const ErrorClass&) = delete;

  // Creates the message list, adds the default block and creates the procedure-name list.
  void Init();
  // Disposes of both lists; a second call does nothing.
  void Kill();

  // Virtual operations, in slot order.
  // Appends the block's definitions; a later definition of an id takes precedence.
  virtual void AddErrors(ErrorBlock block);
  virtual uint8_t TakeBenign();
  // Shows the message with "Press OK to end this application" and ends the program.
  virtual uint8_t TakeFatal();
  virtual void TakeNotify();
  virtual uint8_t TakeOther();
  virtual uint8_t TakeProgram();
  // Asks Yes/No: 0 for Yes, LevelCancel otherwise.
  virtual uint8_t TakeUser();

  // Saves the running thread's error state for the placeholders.
  void SetErrors();
  void SetFile(std::string_view name);
  void SetField(std::string_view name);
  // With a name: pushes it for the running thread. Without: drops the thread's innermost name.
  void SetProcedureName(std::optional<std::string_view> name = std::nullopt);
  // The running thread's innermost procedure name; empty when it has none.
  std::string GetProcedureName() const;

  // The current message's text with every placeholder filled in.
  std::string SubsString() const;

  // SetErrors, then TakeError.
  uint8_t Throw(uint16_t id);
  // Sets the %Message text, then Throw.
  uint8_t ThrowMessage(uint16_t id, std::string_view message);
  // Makes the id current and dispatches on its level; the saved error state is not renewed.
  uint8_t TakeError(uint16_t id);
  // Shows the id's message with the given buttons; returns the button pressed.
  int32_t Message(uint16_t id, int32_t buttons, int32_t defaultButton);

  // The current message (valid after a successful lookup).
  const ErrorEntry& Current() const;

  // Fields, in declaration order.
  std::unique_ptr<std::vector<ErrorEntry>> Errors;
  std::string FieldName;
  std::string FileName;
  std::string MessageText;
  std::unique_ptr<std::vector<ProcedureNameEntry>> ProcNames;
  std::string SaveError;
  int32_t SaveErrorCode = 0;
  std::string SaveFileError;
  std::string SaveFileErrorCode;
  // The caption the driver gives its error at the last SetErrors (empty for none): a message
  // box that reports a corrupt file (error 90) carries it instead of the message's title.
  std::string SaveFileErrorTitle;

 private:
  // Scans Errors from row `start` (1-based) down to row 1; 0 when found, LevelNotify if not.
  uint8_t SetId(uint16_t id, size_t start);
  // The public lookup: from the last row; an unknown id is an assertion.
  void SetId(uint16_t id);
  // The caption of a box reporting the current message.
  std::string BoxTitle() const;
  // "%Previous": the stored text of an earlier definition of the current id.
  std::string PreviousText() const;

  size_t current_ = 0;  // 1-based row of Errors; 0 = none
  mutable std::mutex procNamesMutex_;
};

}  // namespace mivo
