// Edit in place: a browse whose AskProcedure is 0 edits the highlighted row in its own list.
//
// An editor control is laid over one cell of the row; Tab and Shift+Tab move between the
// columns, and Enter, Escape, the arrow keys or a click elsewhere end the edit with a save,
// a discard or a question, as the browse's behaviour bytes (TabAction, ArrowAction,
// EnterAction, FocusLossAction) say. EIPManager runs one edit as a window manager whose
// ACCEPT loop runs on the browse's own window; BrowseEIPManager binds it to a BrowseClass.
// EditClass and its derivatives are the per-column editors: each edits the queue field of
// its column (the row as the list shows it); saving copies the row into the record and
// inserts or updates it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/browse_manager.h"
#include "framework/window_manager.h"
#include "runtime/values/field.h"
#include "runtime/window/window_model.h"

namespace mivo {

// Actions of EditClass::TakeEvent for an AlertKey event of its control.
namespace eip_action {
constexpr int None = 0;
constexpr int Tab = 1;
constexpr int ShiftTab = 2;
constexpr int Enter = 3;
constexpr int Escape = 4;
constexpr int Down = 5;
constexpr int Up = 6;
}  // namespace eip_action

// The behaviour bytes: the low three bits choose how an edit ends, 8 moves to the next (or
// previous) record, 16 (arrows) keeps the column on that record.
namespace eip_behaviour {
constexpr uint8_t EndMask = 7;
constexpr uint8_t Save = 1;  // 0 counts as save too
constexpr uint8_t Discard = 2;
constexpr uint8_t Ask = 3;   // any other value asks
constexpr uint8_t Move = 8;
constexpr uint8_t KeepColumn = 16;
}  // namespace eip_behaviour

// Modes of TakeCompleted.
namespace eip_completion {
constexpr uint8_t Ask = 0;
constexpr uint8_t Save = 2;
constexpr uint8_t Discard = 4;
}  // namespace eip_completion

// Where InsertRecord puts the new row.
namespace eip_insert {
constexpr uint8_t After = 0;   // after the highlighted row
constexpr uint8_t Before = 9;  // before it
constexpr uint8_t AtEnd = 10;  // after the last record
}  // namespace eip_insert

class EditClass {
 public:
  EditClass() = default;
  virtual ~EditClass() = default;
  EditClass(const EditClass&) = delete;
  EditClass& operator=(const EditClass&) = delete;

  // --- Virtual methods, in slot order ---------------------------------------------------------
  // Creates the (hidden) editor control on the calling thread's top window; Feq = its number.
  virtual void CreateControl();
  // `field`: the list column; `useVar`: the value it edits.
  virtual void Init(int32_t field, int32_t listBox, const FieldRef& useVar);
  virtual void Kill();
  virtual void SetAlerts();
  virtual void SetReadOnly(uint8_t readOnly);
  // The action an AlertKey event of the control stands for (eip_action).
  virtual int TakeEvent(int eventCode);

  // The column's picture (from the list's format string), empty for none.
  std::string Picture;

  // Fields, in order.
  int32_t Feq = 0;
  FieldRef UseVar;
  int32_t ListBoxFeq = 0;
  uint8_t ReadOnly = 0;

 protected:
  // Creates the control of the given kind at the column's cell, hidden.
  void CreateOfKind(ControlKind kind);
  int32_t column_ = 0;
};

// An entry field over the cell.
class EditEntryClass : public EditClass {
 public:
  void CreateControl() override;
};

// A spin box over the cell (numbers).
class EditSpinClass : public EditClass {
 public:
  void CreateControl() override;
};

// A check box over the cell: checked while the value is TrueValue; ticking it stores
// TrueValue, clearing it FalseValue. A value that is neither stays as it is until the box is
// clicked.
class EditCheckClass : public EditClass {
 public:
  void CreateControl() override;
  void Init(int32_t field, int32_t listBox, const FieldRef& useVar) override;

  std::string TrueValue = "1";
  std::string FalseValue = "0";
};

// A drop list over the cell: the value is one of Choices. The Up and Down keys move through
// the choices rather than ending the edit.
class EditDropListClass : public EditClass {
 public:
  void CreateControl() override;
  void SetAlerts() override;

  std::vector<std::string> Choices;
};

class EIPManager : public WindowManager {
 public:
  // Carries out `request` (InsertRecord, ChangeRecord or DeleteRecord) on the browse's row.
  uint8_t Run(uint8_t request);
  using WindowManager::Run;

  // --- WindowManager's slots replaced ----------------------------------------------------------
  uint8_t Init() override;
  uint8_t Kill() override;
  uint8_t TakeEvent() override;
  uint8_t TakeFieldEvent() override;
  uint8_t TakeNewSelection() override;

  // --- Virtual methods added, in slot order ----------------------------------------------------
  virtual void ClearColumn();
  virtual void InitControls();
  virtual EditClass* GetEdit();
  virtual void ResetColumn();
  virtual void TakeAction(int action);
  using WindowManager::TakeCompleted;
  virtual void TakeCompleted(uint8_t mode);
  virtual void TakeFocusLoss();

  // Finds the editable column nearest to Column (forward when SeekForward) and makes it
  // Column; returns it.
  int32_t Next();
  // The editor of a column, null when it has none.
  EditClass* EditOf(int32_t column) const;
  int32_t ListColumns() const;

  // Fields, in order.
  uint8_t Again = 0;
  uint8_t* Arrow = nullptr;
  int32_t Column = 0;
  uint8_t* Enter = nullptr;
  std::vector<EditListEntry>* EQ = nullptr;
  FieldPairsClass* Fields = nullptr;
  uint8_t* FocusLoss = nullptr;
  uint8_t Insert = eip_insert::After;
  int32_t ListControl = 0;
  uint8_t LastColumn = 0;
  int32_t Repost = 0;
  int32_t RepostField = 0;
  uint8_t Req = 0;
  uint8_t SeekForward = 0;
  uint8_t* Tab = nullptr;

 protected:
  // Ends the edit as a behaviour byte says; with `move`, the navigation request to set.
  void EndAs(uint8_t behaviour, uint8_t absentDefault, int32_t move);
  // The list column under the mouse (0 = none).
  int32_t ColumnUnderMouse() const;
  std::string ListFormatText() const;
  int32_t keepColumn_ = 0;  // the column the next edit starts in (arrows with KeepColumn)
};

class BrowseEIPManager : public EIPManager {
 public:
  uint8_t Init() override;
  uint8_t Kill() override;
  uint8_t TakeNewSelection() override;
  void ClearColumn() override;
  using EIPManager::TakeCompleted;
  void TakeCompleted(uint8_t mode) override;

  BrowseClass* BC = nullptr;

 private:
  int32_t insertedRow_ = 0;  // the new row of an insert, 0 for none
};

}  // namespace mivo
