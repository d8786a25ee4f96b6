// The window manager: the life of a window procedure (Init, Ask, Kill), the dispatch of each
// event, and the insert, change and delete of an update form.
#include "framework/window_manager.h"

#include <algorithm>
#include <cstring>

#include "framework/error_manager.h"
#include "framework/file_manager.h"
#include "framework/relation_manager.h"
#include "framework/toolbar.h"
#include "framework/window_resize.h"
#include "runtime/core/runtime_errors.h"
#include "runtime/files/file_descriptor.h"
#include "runtime/window/engine.h"
#include "runtime/window/event_codes.h"
#include "runtime/window/key_codes.h"
#include "runtime/window/message_box.h"

namespace mivo {

namespace {

constexpr const char* kModule = "abwindow";

// Every engine call in this file goes through here, so each one raises AcceptNeedsWindow instead
// of continuing when the calling thread has no window engine.
WindowEngine& Engine() {
  WindowEngine* engine = WindowEngine::Current();
  if (engine == nullptr) RaiseRuntimeError(runtime_error::AcceptNeedsWindow);
  return *engine;
}

}  // namespace

WindowManager::~WindowManager() = default;

// --- Life ---------------------------------------------------------------------------------

uint8_t WindowManager::Run() {
  // Ask runs only when Init reports LevelBenign, but Kill runs either way. A Response that was
  // never set (0) is reported as RequestCancelled.
  if (Init() == LevelBenign) Ask();
  Kill();
  return Response != 0 ? Response : RequestCancelled;
}

uint8_t WindowManager::Run(uint16_t /*number*/, uint8_t /*request*/) { return RequestCancelled; }

// Request is copied before anything can change it. AddItem(ToolbarUpdateClass&), PostCompleted and
// TakeCloseEvent go by this copy.
uint8_t WindowManager::Init() {
  OriginalRequest = Request;
  // The browse and button lists exist only from here on; AddItem asserts on them, so browses and
  // buttons must be added after Init.
  Browses = std::make_unique<std::vector<WindowBrowse*>>();
  Buttons = std::make_unique<std::vector<WindowButton>>();
  FileDrops = std::make_unique<std::vector<WindowFileDrop*>>();
  // Field names are bound program-wide by the file managers; a procedure has no bindings of
  // its own to mark here and release in Kill.
  if (WindowEngine* engine = WindowEngine::Current()) {
    const int32_t pending = engine->CurrentKeycode();
    // A right click (or its release) that opened the procedure must not reach its window.
    if (pending == key::MouseRight || pending == key::MouseRightUp) engine->SetKeycode(0);
  }
  // These are the defaults a derived Init can overwrite after calling this one.
  InsertAction = insert_action::Close;
  DeleteAction = delete_action::AskFirst;
  ChangeAction = 1;
  CancelAction = cancel_action::OfferSave | cancel_action::AskFirst;
  AutoToolbar = 1;
  AutoRefresh = 1;
  return LevelBenign;
}

void WindowManager::Ask() {
  if (Dead) return;
  // Cleared so that TakeCloseEvent's batch check sees only the records inserted during this run of
  // the loop.
  LastInsertedPosition.clear();
  WindowEngine& engine = Engine();
  int resume = 0;
  while (engine.AcceptNext(resume)) {
    const uint8_t result = TakeEvent();
    // The handler's level is turned into the argument for the next AcceptNext call: LevelFatal
    // gives -1, LevelNotify gives 1, anything else 0.
    resume = result == LevelFatal ? -1 : result == LevelNotify ? 1 : 0;
  }
}

uint8_t WindowManager::Kill() {
  // A second Kill, or a Kill without Init (Browses still null), does nothing and returns
  // LevelNotify.
  if (Dead || Browses == nullptr) return LevelNotify;
  for (WindowBrowse* browse : *Browses) browse->Kill();
  Browses.reset();
  if (FileDrops != nullptr) {
    for (WindowFileDrop* drop : *FileDrops) drop->Kill();
    FileDrops.reset();
  }
  Buttons.reset();
  History.reset();
  if (Files != nullptr) {
    // Buffers saved in PrimeUpdate are restored here with a third argument of 0, where
    // InsertAndContinue passes 1.
    for (WindowUpdateFile& file : *Files) file.Manager->RestoreBuffer(file.Saved, nullptr, 0);
    Files.reset();
  }
  if (Primary != nullptr) PrimaryFile().RestoreBuffer(Saved, nullptr, 0);
  if (Toolbar != nullptr) Toolbar->Kill();
  if (Resize != nullptr) Resize->Kill();
  Dead = 1;
  return LevelBenign;
}

void WindowManager::Open() {
  if (Translator != nullptr) Translator->TranslateWindow();
  Reset(0);
  Inited |= inited::Opened;
}

void WindowManager::Reset(uint8_t force) {
  WindowEngine& engine = Engine();
  if (engine.AcceptAllActive()) return;
  // ForcedReset is added once and then cleared. For example, a LoseFocus with ResetOnGainFocus set
  // makes the next Reset(0) pass 1 to every browse and drop.
  force = static_cast<uint8_t>(force + ForcedReset);
  ForcedReset = 0;
  if (Browses != nullptr) {
    // Every browse chooses its sort order before any browse redraws its window.
    for (WindowBrowse* browse : *Browses) browse->ResetSort(force);
    for (WindowBrowse* browse : *Browses) browse->UpdateWindow();
  }
  if (FileDrops != nullptr) {
    for (WindowFileDrop* drop : *FileDrops) drop->ResetQueue(force);
  }
  engine.Display(0);
}

void WindowManager::Update() {
  if (Browses == nullptr) return;
  for (WindowBrowse* browse : *Browses) browse->UpdateViewRecord();
}

void WindowManager::SetAlerts() {
  if (Browses != nullptr) {
    for (WindowBrowse* browse : *Browses) browse->SetAlerts();
  }
  if (History != nullptr) {
    WindowEngine& engine = Engine();
    for (const WindowHistory& entry : *History) {
      // Each history control gets HistoryKey in slot kHistoryAlertSlot, which is what lets
      // TakeEvent see an AlertKey event for it.
      engine.SetAlert(entry.Control, kHistoryAlertSlot, HistoryKey);
    }
  }
}

// --- Objects on the window ------------------------------------------------------------------

void WindowManager::AddItem(ToolbarClass& toolbar) {
  Toolbar = &toolbar;
  toolbar.Init();
}

void WindowManager::AddItem(ToolbarUpdateClass& form) {
  MIVO_ASSERT(kModule, Toolbar != nullptr, "A form toolbar needs the window's toolbar first");
  // The form takes the history flag when a ditto key is set and takes the request the window was
  // opened with. It is added as target -1 and then made the current target.
  if (HistoryKey != 0) form.History = 1;
  form.Request = OriginalRequest;
  form.Init();
  Toolbar->AddTarget(form, -1);
  Toolbar->SetTarget(-1);
}

void WindowManager::AddItem(WindowResizeClass& resizer) { Resize = &resizer; }

void WindowManager::AddItem(int32_t control, uint8_t action) {
  MIVO_ASSERT(kModule, Buttons != nullptr, "A button was added before Init");
  // When this control is accepted, TakeAccepted passes `action` to SetResponse.
  Buttons->push_back({control, action});
}

void WindowManager::AddItem(WindowBrowse& browse) {
  MIVO_ASSERT(kModule, Browses != nullptr, "A browse was added before Init");
  Browses->push_back(&browse);
  if (Request == SelectRecord) browse.SetSelecting(1);
}

void WindowManager::AddUpdateFile(FileManager& manager) {
  if (Files == nullptr) Files = std::make_unique<std::vector<WindowUpdateFile>>();
  // Saved stays 0 until PrimeUpdate takes this file's buffer.
  Files->push_back({&manager, 0});
}

// --- Ditto ----------------------------------------------------------------------------------

void WindowManager::AddHistoryFile(uint8_t* fRecord, uint8_t* sRecord,
                                   const files::RecordType& layout) {
  if (History == nullptr) History = std::make_unique<std::vector<WindowHistory>>();
  // Only the pending entry is filled in here; nothing goes into History until AddHistoryField
  // copies it. Several fields can therefore follow one AddHistoryFile.
  historyBuffer_ = WindowHistory{fRecord, sRecord, &layout, 0, 0};
}

void WindowManager::AddHistoryField(int32_t control, int32_t fieldNo) {
  MIVO_ASSERT(kModule, History != nullptr && historyBuffer_.Layout != nullptr,
              "A history field was added before its history file");
  historyBuffer_.Control = control;
  historyBuffer_.FieldNo = fieldNo;
  // This keeps History sorted by Control, with an equal control placed after the existing one. For
  // example, entries for 10 and 30 plus a new 20 give 10, 20, 30.
  auto at = std::upper_bound(
      History->begin(), History->end(), control,
      [](int32_t c, const WindowHistory& entry) { return c < entry.Control; });
  History->insert(at, historyBuffer_);
}

void WindowManager::SaveHistory() {
  if (History == nullptr) return;
  const uint8_t* previous = nullptr;
  for (const WindowHistory& entry : *History) {
    // Only an entry whose group differs from the one before it is copied. Because History is
    // sorted by control, a group whose entries are interleaved with another group's is copied
    // again, with the same bytes.
    if (entry.FRecord != previous) {
      std::memcpy(entry.SRecord, entry.FRecord, entry.Layout->size);
      previous = entry.FRecord;
    }
  }
}

void WindowManager::RestoreField(int32_t control) {
  if (History == nullptr) return;
  auto it = std::find_if(History->begin(), History->end(),
                         [&](const WindowHistory& entry) { return entry.Control == control; });
  if (it == History->end()) return;
  const auto& fields = it->Layout->fields;
  // FieldNo is 1-based; a value of 0 or one past the layout's field count restores nothing.
  if (it->FieldNo < 1 || static_cast<size_t>(it->FieldNo) > fields.size()) return;
  const files::FieldDescriptor& field = fields[static_cast<size_t>(it->FieldNo) - 1];
  // Only this field's bytes are copied back, from the saved copy into the live group.
  std::memcpy(it->FRecord + field.offset, it->SRecord + field.offset, field.size);
  Engine().Display(control);
}

// --- Responses --------------------------------------------------------------------------------

void WindowManager::PrimeFields() {}

void WindowManager::SetResponse(uint8_t response) {
  Response = response;
  Engine().PostEvent(event::CloseWindow);
  // A cancelled response also clears the toolbar's pending VCR request.
  if (response == RequestCancelled && Toolbar != nullptr && VCRRequest != nullptr) *VCRRequest = 0;
}

void WindowManager::PostCompleted() {
  if (OriginalRequest == ChangeRecord || OriginalRequest == InsertRecord) {
    Engine().Select(0);  // every control is accepted in turn, then Completed
  } else {
    // For requests other than insert and change, Completed is posted at once, without accepting
    // the controls.
    Engine().PostEvent(event::Completed);
  }
}

// --- Events -----------------------------------------------------------------------------------

uint8_t WindowManager::TakeEvent() {
  WindowEngine& engine = Engine();
  const int field = engine.CurrentField();
  // An accepted control's screen value goes into the variable it shows first.
  if (field != 0 && engine.CurrentEvent() == event::Accepted) engine.Update(field);
  // Events without a control go to TakeWindowEvent first. A non-benign result there ends the event
  // before any other handler runs.
  if (field == 0) {
    if (const uint8_t result = TakeWindowEvent(); result != LevelBenign) return result;
  }
  uint8_t handled = LevelBenign;
  switch (engine.CurrentEvent()) {
    case event::Accepted: handled = TakeAccepted(); break;
    case event::Rejected: handled = TakeRejected(); break;
    case event::Selected: handled = TakeSelected(); break;
    case event::NewSelection: handled = TakeNewSelection(); break;
    case event::AlertKey:
      if (HistoryKey != 0 && engine.CurrentKeycode() == HistoryKey) {
        RestoreField(engine.FocusField());
      }
      break;
    default: break;
  }
  // A non-benign result from the event handlers skips the field handler and every browse and drop.
  if (handled != LevelBenign) return handled;
  uint8_t result = LevelBenign;
  // Only TakeFieldEvent's result is returned; the browse and drop results are ignored.
  if (field != 0) result = TakeFieldEvent();
  if (Browses != nullptr) {
    for (WindowBrowse* browse : *Browses) browse->TakeEvent();
  }
  if (FileDrops != nullptr) {
    for (WindowFileDrop* drop : *FileDrops) drop->TakeEvent();
  }
  if (AutoRefresh && Browses != nullptr) {
    for (WindowBrowse* browse : *Browses) {
      // Each browse whose range changed resets the whole window, so two changed browses cause two
      // resets.
      if (browse->ApplyRange() != 0) Reset(0);
    }
  }
  return result;
}

uint8_t WindowManager::TakeWindowEvent() {
  WindowEngine& engine = Engine();
  switch (engine.CurrentEvent()) {
    case event::OpenWindow:
      if (!(Inited & inited::Opened)) Open();
      // Open runs only on the first OpenWindow; FirstField is selected on every one.
      if (FirstField != 0) engine.Select(FirstField);
      break;
    case event::LoseFocus:
      // This only arms a forced reset; it takes effect in the next Reset, such as the one on
      // GainFocus.
      if (ResetOnGainFocus) ForcedReset = 1;
      break;
    case event::GainFocus:
      if (Inited & inited::Opened) {
        // A focus gained before the window was ever opened opens it instead.
        Reset(0);
      } else {
        Open();
      }
      break;
    case event::Sized:
      if (Inited & inited::FirstSized) {
        Reset(0);
      } else {
        Inited |= inited::FirstSized;  // the window's first showing needs no reset
      }
      break;
    case event::Completed:
      // Completed and the close events return their handler's level directly.
      return TakeCompleted();
    case event::CloseWindow:
    case event::CloseDown:
      return TakeCloseEvent();
    default:
      break;
  }
  return LevelBenign;
}

uint8_t WindowManager::TakeAccepted() {
  WindowEngine& engine = Engine();
  const int32_t accepted = engine.CurrentField();
  if (Toolbar != nullptr) {
    // The toolbar sees every accepted control before the buttons and the OK control are checked.
    Toolbar->TakeEvent(VCRRequest, *this);
    if (accepted == kToolbarHistoryButton) RestoreField(engine.FocusField());
  }
  if (Buttons != nullptr) {
    for (const WindowButton& button : *Buttons) {
      if (button.Control == accepted) {
        // The first matching button closes the window and returns LevelNotify, which skips both
        // the OK check and the browses' turn.
        SetResponse(button.Action);
        return LevelNotify;
      }
    }
  }
  if (OKControl != 0 && OKControl == accepted) PostCompleted();
  return LevelBenign;
}

uint8_t WindowManager::TakeRejected() {
  WindowEngine& engine = Engine();
  const int32_t rejected = engine.CurrentField();
  engine.Beep();
  // The rejected control is redrawn and given focus again.
  engine.Display(rejected);
  engine.Select(rejected);
  return LevelBenign;
}

uint8_t WindowManager::TakeNewSelection() {
  WindowEngine& engine = Engine();
  const int32_t control = engine.CurrentField();
  // HasControl is checked first so that Kind is only asked of a control that exists.
  if (engine.HasControl(control) &&
      static_cast<int32_t>(engine.Kind(control)) == kSheetControlType) {
    Reset(0);
    // After a sheet's tab changes, the toolbar is pointed at target 0 when AutoToolbar is set.
    if (AutoToolbar && Toolbar != nullptr) Toolbar->SetTarget(0);
  }
  return LevelBenign;
}

// These are hooks for derived classes; the base versions handle nothing.
uint8_t WindowManager::TakeSelected() { return LevelBenign; }
uint8_t WindowManager::TakeFieldEvent() { return LevelBenign; }

// --- The update form ------------------------------------------------------------------------

FileManager& WindowManager::PrimaryFile() {
  MIVO_ASSERT(kModule, Primary != nullptr && Primary->Me != nullptr,
              "The form has no primary file");
  return *Primary->Me;
}

uint8_t WindowManager::PrimeUpdate() {
  MIVO_ASSERT(kModule, Primary != nullptr, "PrimeUpdate needs the form's primary file");
  uint8_t result = LevelBenign;
  PrimaryFile().UseFile(3);
  // The primary file and each update file are saved before any priming. Kill and InsertAndContinue
  // restore from these saves.
  Primary->Save();
  if (Files != nullptr) {
    for (WindowUpdateFile& file : *Files) file.Saved = file.Manager->SaveBuffer();
  }
  if (Request == InsertRecord) {
    if (InsertAction != 0) {
      // Response is set to Completed before PrimeFields, so that a PrimeFields that sets
      // RequestCancelled is seen and stops the form with LevelFatal. Otherwise Response goes back
      // to Cancelled until an insert succeeds.
      Response = RequestCompleted;
      PrimeFields();
      if (Response == RequestCancelled) {
        result = LevelFatal;
      } else {
        Response = RequestCancelled;
      }
    }
  } else if (Request == DeleteRecord) {
    if (DeleteAction == delete_action::AskFirst || DeleteAction == delete_action::NoAsking) {
      // AskFirst passes 1 so the relation manager asks; NoAsking passes 0. Other DeleteAction
      // values leave the delete to the form's Completed event.
      const uint8_t deleted = Primary->Delete(DeleteAction == delete_action::AskFirst ? 1 : 0);
      Response = deleted == LevelBenign ? RequestCompleted : RequestCancelled;
      result = LevelFatal;  // the form never opens for these deletes
    }
  }
  // The snapshot is taken after priming, so the EqualBuffer checks in ChangeRecordAction and
  // TakeCloseEvent see only the user's own edits.
  Saved = PrimaryFile().SaveBuffer();
  return result;
}

uint8_t WindowManager::TakeCompleted() {
  // The ditto copies are taken before the record is written, so they hold what the user completed.
  SaveHistory();
  switch (Request) {
    case InsertRecord: return InsertAndContinue();
    case ChangeRecord: ChangeRecordAction(); break;
    case DeleteRecord: DeleteRecordAction(); break;
    default: break;
  }
  return LevelBenign;
}

uint8_t WindowManager::InsertAndContinue() {
  FileManager& file = PrimaryFile();
  if (file.Insert() != LevelBenign) {
    // A failed insert leaves the form open with focus on the first field.
    SelectFirstField();
    return LevelNotify;
  }
  switch (InsertAction) {
    case insert_action::Close:
      SetResponse(RequestCompleted);
      return LevelBenign;
    case insert_action::Ask:
      // Any answer other than LevelBenign closes the form as completed; LevelBenign falls through
      // to priming another record.
      if (Errors->Throw(msg::AddAnother) != LevelBenign) {
        SetResponse(RequestCompleted);
        return LevelBenign;
      }
      break;
    case insert_action::Batch:
      break;
    default:
      return LevelBenign;  // the form stays as it is
  }
  // Another record: the buffers go back to what they held before the user typed.
  LastInsertedPosition = file.Position().substr(0, FileManager::kPositionWidth);
  if (Files != nullptr) {
    for (WindowUpdateFile& entry : *Files) {
      entry.Manager->RestoreBuffer(entry.Saved, nullptr, 1);
      // Each update file goes back to its pre-typing state and is saved again, so every further
      // record starts from the same buffers.
      entry.Saved = entry.Manager->SaveBuffer();
    }
  }
  file.RestoreBuffer(Saved, nullptr, 1);
  file.UseFile(3);
  if (file.PrimeAutoInc() != LevelBenign) {
    // When the auto-increment cannot be primed, the window is closed; Response stays as set, and
    // TakeCloseEvent still reports the batch.
    Engine().PostEvent(event::CloseWindow);
  } else {
    PrimeFields();
    Response = RequestCancelled;
  }
  // A fresh snapshot makes the newly primed record count as unchanged.
  Saved = file.SaveBuffer();
  Redisplay();
  SelectFirstField();
  return LevelNotify;
}

void WindowManager::ChangeRecordAction() {
  FileManager& file = PrimaryFile();
  for (;;) {
    // Response is reset on every pass, so a retry that fails again still reports cancelled.
    Response = RequestCancelled;
    SetBusy(true);
    const bool unchanged = file.EqualBuffer(Saved) != 0;
    // An unchanged buffer skips the write. The update gets 1 when a history key is set.
    const uint8_t error = unchanged ? LevelBenign : Primary->Update(HistoryKey != 0 ? 1 : 0);
    SetBusy(false);
    if (error == LevelUser) {
      const int32_t answer = Errors->Message(msg::RetrySave, button::Yes | button::No | button::Cancel,
                                             button::Cancel);
      // Yes retries the write, and No closes the window as cancelled. Cancel, or any other answer,
      // falls through to the error branch and returns to the form.
      if (answer == button::Yes) continue;
      if (answer == button::No) {
        Engine().PostEvent(event::CloseWindow);
        return;
      }
    }
    if (error != LevelBenign) {
      Redisplay();
      SelectFirstField();
      return;
    }
    const bool navigating = VCRRequest != nullptr && *VCRRequest != 0;
    // The result is Completed unless nothing changed and there is either no toolbar or a pending
    // VCR move. For example, an unchanged record with a toolbar and no navigation still reports
    // Completed.
    if (!(unchanged && (Toolbar == nullptr || navigating))) Response = RequestCompleted;
    Engine().PostEvent(event::CloseWindow);
    return;
  }
}

void WindowManager::DeleteRecordAction() {
  for (;;) {
    Response = RequestCancelled;
    SetBusy(true);
    const uint8_t error =
        Primary->Delete(DeleteAction == delete_action::AskFirst ? 1 : 0);
    SetBusy(false);
    if (error == LevelBenign) {
      SetResponse(RequestCompleted);
      return;
    }
    const int32_t answer = Errors->Message(msg::RetryDelete, button::Yes | button::No | button::Cancel,
                                           button::Cancel);
    // No closes the window as cancelled and Cancel returns to the form. Yes, or any other answer,
    // tries the delete again.
    if (answer == button::No) {
      Engine().PostEvent(event::CloseWindow);
      return;
    }
    if (answer == button::Cancel) {
      Redisplay();
      SelectFirstField();
      return;
    }
  }
}

uint8_t WindowManager::TakeCloseEvent() {
  if (Response != RequestCompleted && Primary != nullptr) {
    FileManager& file = PrimaryFile();
    const bool editing = Request == InsertRecord || Request == ChangeRecord;
    // A Saved of 0 means no snapshot was taken, and then nothing is asked. Only a changed insert
    // or change form gets here.
    if (CancelAction != 0 && editing && Saved != 0 && file.EqualBuffer(Saved) == 0) {
      const bool offerSave = (CancelAction & cancel_action::OfferSave) != 0;
      const bool askFirst = (CancelAction & cancel_action::AskFirst) != 0;
      if (offerSave && askFirst) {
        const int32_t answer = Errors->Message(
            msg::SaveRecord, button::Yes | button::No | button::Cancel, button::Cancel);
        if (answer == button::Yes) {
          Engine().PostEvent(event::Accepted, OKControl);  // the close becomes an OK
          return LevelNotify;
        }
        // No falls through to closing. Cancel, or any other answer, keeps the form open.
        if (answer != button::No) {
          SelectFirstField();
          return LevelNotify;
        }
      } else if (offerSave) {
        Engine().PostEvent(event::Accepted, OKControl);
        return LevelNotify;
      } else if (Errors->Throw(msg::ConfirmCancel) == LevelCancel) {
        SelectFirstField();
        return LevelNotify;
      }
    }
    if (OriginalRequest == InsertRecord && Response == RequestCancelled) {
      // An insert that ends cancelled gives back its auto-increment record. If that fails, the
      // window stays open.
      if (Primary->CancelAutoInc() != LevelBenign) {
        SelectFirstField();
        return LevelNotify;
      }
    }
  }
  if (!LastInsertedPosition.empty()) {
    // A batch insert happened: the caller finds the last record added in the buffer.
    Response = RequestCompleted;
    if (Primary != nullptr) PrimaryFile().TryReget(LastInsertedPosition);
  }
  return LevelBenign;
}

// --- Helpers ----------------------------------------------------------------------------------

void WindowManager::SelectFirstField() {
  if (FirstField != 0) Engine().Select(FirstField);
}

void WindowManager::Redisplay() { Engine().Display(0); }

void WindowManager::SetBusy(bool busy) { Engine().SetBusyCursor(busy); }

}  // namespace mivo
