// The popup manager: the right-click menu of a window (a browse list's, in this program) and
// its floating toolbox.
//
// Entries are kept in menu order with a depth (1 = the top level; a deeper run of entries
// after an entry makes that entry a submenu). An entry may post an event to a control when it
// is chosen; a "mimic" entry stands for a button or menu item and posts Accepted to it, and
// takes its enabled state (and, when its text is blank or begins with "!", its text) from the
// control each time the menu is shown. The toolbox is a small tool window whose buttons
// mirror the entries that are on it.
//
// Names: an entry is found by its name. AddItem without a name derives one from the text (the
// text without "&", "~" and a leading "!", spaces kept); a separator ("-") is named
// "Separator" and a number, counting the separators added so far ("Separator1", ...).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/window/display_backend.h"

namespace mivo {

class INIClass;
class WindowManager;
class WindowTranslator;

struct PopupItem {
  int16_t ControlID = 0;
  uint16_t Depth = 1;
  uint16_t Event = 0;
  uint8_t MimicMode = 0;  // 1 = posts Accepted to ControlID
  uint8_t Disabled = 0;
  uint8_t Check = 0;      // 1 = checked ("+"), another nonzero value = "-"
  uint8_t OnToolbox = 0;
  std::string Icon;       // up to 255 characters
  std::string Name;       // up to 1024 characters
  std::string Text;       // up to 1024 characters
};

class PopupClass {
 public:
  static constexpr size_t kNameWidth = 1024;
  static constexpr size_t kIconWidth = 255;

  PopupClass() = default;
  virtual ~PopupClass();
  PopupClass(const PopupClass&) = delete;
  PopupClass& operator=(const PopupClass&) = delete;

  void Init();
  void Kill();

  // Plain entries; each returns the entry's name. With `after` the entry goes right after the
  // entry of that name (blank: at the end) at `depth`.
  std::string AddItem(std::string_view text);
  std::string AddItem(std::string_view text, std::string_view name);
  std::string AddItem(std::string_view text, std::string_view name, std::string_view after,
                      uint16_t depth);
  // The entry `name` (added when there is none) posts `event` to `control` when chosen.
  void AddItemEvent(std::string_view name, uint16_t event, int32_t control);
  // An entry that stands for a button or menu item (an assertion otherwise).
  std::string AddItemMimic(std::string_view text, int32_t control, std::string_view name = {});
  // Entries from a menu text in the popup syntax ("Open|{More|One|Two}|-|Close"), added at
  // the end; AddSubMenu adds them one level under a new entry `text` placed after `after`.
  void AddMenu(std::string_view selections);
  std::string AddSubMenu(std::string_view text, std::string_view selections,
                         std::string_view after = {});
  void DeleteItem(std::string_view name);

  size_t GetItems() const;
  std::string GetLastSelection() const { return LastSelection; }
  void SetItemEnable(std::string_view name, bool enabled);
  void SetItemCheck(std::string_view name, bool checked);
  void SetIcon(std::string_view name, std::string_view icon);
  bool ItemEnabled(std::string_view name) const;

  // The menu text of the entries as they are now (mimics refreshed first).
  std::string GetMenuText();
  // Refreshes a mimic entry from its control.
  void CheckMimics(PopupItem& item);

  // Shows the menu at (x, y) of the window, an omitted coordinate meaning the mouse position;
  // the chosen entry's name, blank when nothing was chosen.
  std::string Ask(int32_t x = DefaultCoordinate, int32_t y = DefaultCoordinate);

  // The floating toolbox: shown with a title, its buttons mirroring the entries on it.
  void Toolbox(std::string_view title);
  void SetToolbox(std::string_view name, bool onToolbox);
  void ResetToolbox();
  // Brings the toolbox up to date with the controls its entries mimic (their texts and
  // enabled states), after any event; the display hears of it only when a button changed.
  void FollowMimics();

  // Fields, in declaration order.
  uint8_t ClearKeyCode = 0;
  std::string LastSelection;
  std::unique_ptr<std::vector<PopupItem>> PopupItems;
  WindowTranslator* Translator = nullptr;
  INIClass* INIMgr = nullptr;
  uint8_t InToolbox = 0;
  int32_t MyThread = 0;
  WindowHandle ParentWindow = 0;
  WindowManager* ThisWindow = nullptr;

 private:
  PopupItem* Find(std::string_view name);
  const PopupItem* Find(std::string_view name) const;
  std::string UniqueName(std::string_view text);
  // The text the menu shows for an entry (a mimic's from its control).
  std::string ShownText(const PopupItem& item) const;
  // The entry the menu's n-th choosable line stands for (1-based), null when none.
  PopupItem* Choice(int32_t number);
  void Choose(PopupItem& item);

  // The toolbox's buttons as the entries stand now.
  ToolboxView ToolboxNow();

  std::string toolboxTitle_;
  ToolboxView shownToolbox_;  // what the display was last given
  int separators_ = 0;
};

}  // namespace mivo
