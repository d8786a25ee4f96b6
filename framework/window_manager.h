// The window manager: the base of every window procedure.
//
// A procedure derives a class from WindowManager, overrides Init (to open its files and its
// window and to attach its browses, toolbar and resizer) and calls Run. Ask runs the window's
// ACCEPT loop and hands each event to TakeEvent, which dispatches it to the Take... methods
// and gives every browse on the window its turn. An update form (Request InsertRecord,
// ChangeRecord or DeleteRecord with Primary set) inserts, changes or deletes the primary
// file's record through the file and relation managers when the user completes it, and asks
// before a changed record is thrown away on close.
//
// Every engine call acts on the calling thread's top window: a manager belongs to the thread
// that runs its procedure.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/window_browse.h"

namespace mivo {

namespace files {
struct RecordType;
}  // namespace files

class ErrorClass;
class FileManager;
class RelationManager;
class ToolbarClass;
class ToolbarUpdateClass;
class WindowResizeClass;

// Request codes (GlobalRequest, WindowManager::Request).
constexpr uint8_t InsertRecord = 1;
constexpr uint8_t ChangeRecord = 2;
constexpr uint8_t DeleteRecord = 3;
constexpr uint8_t SelectRecord = 4;
// Response codes (GlobalResponse, the result of Run).
constexpr uint8_t RequestCompleted = 1;
constexpr uint8_t RequestCancelled = 2;

// What InsertAction, DeleteAction and CancelAction ask for.
namespace insert_action {
constexpr uint8_t Close = 2;     // close with RequestCompleted
constexpr uint8_t Batch = 3;     // stay and prime another record
constexpr uint8_t Ask = 4;       // ask "Record Added", then either
}  // namespace insert_action
namespace delete_action {
constexpr uint8_t AskFirst = 2;  // the relation manager asks before deleting
constexpr uint8_t NoAsking = 4;  // deletes without asking
}  // namespace delete_action
namespace cancel_action {
constexpr uint8_t OfferSave = 1;  // a changed form is saved (or offered to be saved) on close
constexpr uint8_t AskFirst = 2;   // ... after asking
}  // namespace cancel_action

// Bits of WindowManager::Inited.
namespace inited {
constexpr uint8_t Opened = 1;      // Open has run
constexpr uint8_t FirstSized = 2;  // the first Sized event was seen
}  // namespace inited

// The control type of a sheet, for TakeNewSelection.
constexpr int32_t kSheetControlType = 37;
// The toolbar's history (ditto) button.
constexpr int32_t kToolbarHistoryButton = 2011;
// Alert slot the history key takes on every history field.
constexpr int kHistoryAlertSlot = 255;

struct WindowButton {
  int32_t Control = 0;
  uint8_t Action = 0;
};

struct WindowUpdateFile {
  FileManager* Manager = nullptr;
  uint16_t Saved = 0;
};

// A "ditto" field: field FieldNo of a record group and of its saved copy, shown in Control.
struct WindowHistory {
  uint8_t* FRecord = nullptr;
  uint8_t* SRecord = nullptr;
  const files::RecordType* Layout = nullptr;  // the layout both groups share
  int32_t Control = 0;
  int32_t FieldNo = 0;
};

class WindowManager {
 public:
  WindowManager() = default;
  virtual ~WindowManager();
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

  // --- Virtual methods, in slot order -------------------------------------------------------
  virtual void Ask();
  virtual uint8_t Init();
  virtual uint8_t Kill();
  virtual void Open();
  virtual void PrimeFields();
  virtual uint8_t PrimeUpdate();
  virtual void Reset(uint8_t force = 0);
  virtual void RestoreField(int32_t control);
  virtual uint8_t Run();
  virtual uint8_t Run(uint16_t number, uint8_t request);
  virtual void SetAlerts();
  virtual void SetResponse(uint8_t response);
  virtual uint8_t TakeAccepted();
  virtual uint8_t TakeCompleted();
  virtual uint8_t TakeCloseEvent();
  virtual uint8_t TakeEvent();
  virtual uint8_t TakeFieldEvent();
  virtual uint8_t TakeNewSelection();
  virtual uint8_t TakeRejected();
  virtual uint8_t TakeSelected();
  virtual uint8_t TakeWindowEvent();
  virtual void Update();

  // --- Non-virtual ----------------------------------------------------------------------------
  void AddItem(ToolbarClass& toolbar);
  void AddItem(ToolbarUpdateClass& form);
  void AddItem(WindowResizeClass& resizer);
  void AddItem(int32_t control, uint8_t action);
  void AddItem(WindowBrowse& browse);
  void AddUpdateFile(FileManager& manager);
  // Names the record group the form edits and the group that keeps its "ditto" copy, both
  // laid out as `layout`. The entry is completed by AddHistoryField.
  void AddHistoryFile(uint8_t* fRecord, uint8_t* sRecord, const files::RecordType& layout);
  void AddHistoryField(int32_t control, int32_t fieldNo);
  void SaveHistory();
  void PostCompleted();

  // --- Fields, in declaration order -----------------------------------------------------------
  uint8_t AutoRefresh = 0;
  uint8_t AutoToolbar = 0;
  std::unique_ptr<std::vector<WindowBrowse*>> Browses;
  std::unique_ptr<std::vector<WindowButton>> Buttons;
  std::unique_ptr<std::vector<WindowFileDrop*>> FileDrops;
  uint8_t CancelAction = 0;
  uint8_t ChangeAction = 0;
  uint8_t Dead = 0;
  uint8_t DeleteAction = 0;
  ErrorClass* Errors = nullptr;
  std::unique_ptr<std::vector<WindowUpdateFile>> Files;
  int32_t FirstField = 0;
  uint8_t ForcedReset = 0;
  uint8_t ResetOnGainFocus = 0;
  std::unique_ptr<std::vector<WindowHistory>> History;
  int32_t HistoryKey = 0;
  uint8_t Inited = 0;
  uint8_t InsertAction = 0;
  std::string LastInsertedPosition;  // up to 512 characters; empty = none
  int32_t OKControl = 0;
  uint8_t Opened = 0;
  uint8_t OriginalRequest = 0;
  RelationManager* Primary = nullptr;
  uint8_t Request = 0;
  WindowResizeClass* Resize = nullptr;
  uint8_t Response = 0;
  uint16_t Saved = 0;
  ToolbarClass* Toolbar = nullptr;
  WindowTranslator* Translator = nullptr;
  int32_t* VCRRequest = nullptr;

 private:
  // The file manager of Primary.
  FileManager& PrimaryFile();
  uint8_t InsertAndContinue();
  void ChangeRecordAction();
  void DeleteRecordAction();
  void SelectFirstField();
  void Redisplay();
  void SetBusy(bool busy);

  WindowHistory historyBuffer_;  // the entry AddHistoryFile starts
};

}  // namespace mivo
