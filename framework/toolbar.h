// The toolbar manager: routes the standard toolbar buttons (2000-2012) to the list or form
// that is current on a window, enables and disables them for it and sets their tips.
//
// A ToolbarClass holds its targets in Id order; one of them is current. A target for a
// browse list (ToolbarListBoxClass) turns navigation buttons into the list's scroll events;
// a target for an update form (ToolbarUpdateClass) saves the form and leaves the navigation
// to the browse that called it (through the shared VCRRequest). Buttons the window lacks are
// simply not there: enabling them does nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace mivo {

class WindowBrowse;
class WindowManager;

// The standard toolbar buttons, shared by all windows.
namespace toolbar_button {
constexpr int32_t Insert = 2000;
constexpr int32_t Change = 2001;
constexpr int32_t Delete = 2002;
constexpr int32_t Select = 2003;
constexpr int32_t Bottom = 2004;
constexpr int32_t Top = 2005;
constexpr int32_t PageDown = 2006;
constexpr int32_t PageUp = 2007;
constexpr int32_t Down = 2008;
constexpr int32_t Up = 2009;
constexpr int32_t Locate = 2010;
constexpr int32_t History = 2011;
constexpr int32_t Help = 2012;
}  // namespace toolbar_button

// The packed tip tables: a count byte, then per entry a 16-bit control number and a
// length-prefixed text.
std::string_view ListTips();
std::string_view FormChangeTips();
std::string_view FormInsertTips();
// Sets each (control, text) pair of a packed tip table as that control's tooltip.
void SetTips(std::string_view table);

class ToolbarTarget {
 public:
  virtual ~ToolbarTarget() = default;

  // Nothing to set up in the base; derived targets are ready once their fields are set.
  void Init() {}

  // Virtual methods, in slot order.
  virtual void DisplayButtons();
  virtual void TakeToolbar();
  // Asks the target to become current; nonzero when it accepts.
  virtual uint8_t TryTakeToolbar();
  // An accepted toolbar button, while the target is current.
  virtual void TakeEvent(int32_t* vcrRequest, WindowManager& window);

  // Fields, in declaration order.
  int32_t Control = 0;  // the list or window the target belongs to
  int32_t HelpButton = 0;
  int32_t InsertButton = 0;
  int32_t ChangeButton = 0;
  int32_t DeleteButton = 0;
  int32_t SelectButton = 0;
};

class ToolbarListBoxClass : public ToolbarTarget {
 public:
  void DisplayButtons() override;
  void TakeToolbar() override;
  uint8_t TryTakeToolbar() override;
  void TakeEvent(int32_t* vcrRequest, WindowManager& window) override;

  WindowBrowse* Browse = nullptr;
};

class ToolbarUpdateClass : public ToolbarTarget {
 public:
  void DisplayButtons() override;
  void TakeToolbar() override;
  uint8_t TryTakeToolbar() override;
  void TakeEvent(int32_t* vcrRequest, WindowManager& window) override;

  uint8_t Request = 0;  // the request the form was called with
  uint8_t History = 0;  // the form has history (ditto) fields
};

struct ToolbarEntry {
  int32_t Id = 0;
  ToolbarTarget* Item = nullptr;
};

class ToolbarClass {
 public:
  ToolbarClass() = default;
  virtual ~ToolbarClass() = default;
  ToolbarClass(const ToolbarClass&) = delete;
  ToolbarClass& operator=(const ToolbarClass&) = delete;

  void Init();
  void Kill();
  void AddTarget(ToolbarTarget& target, int32_t id);
  // Id nonzero: that target becomes current. Id 0: every target is asked in turn and the
  // last that accepts becomes current (none: the current one stays).
  void SetTarget(int32_t id);
  void DisplayButtons();
  void TakeEvent(int32_t* vcrRequest, WindowManager& window);
  // The current target, null when there is none.
  ToolbarTarget* Current() const;

  // Fields, in declaration order.
  std::unique_ptr<std::vector<ToolbarEntry>> List;

 private:
  size_t current_ = 0;  // 1-based row of List; 0 = none
};

}  // namespace mivo
