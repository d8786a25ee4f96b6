// Menu bars from the window model.
#include "runtime/display/qt/menu_builder.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include <set>

#include "runtime/window/key_codes.h"

namespace mivo::qt {

namespace {

// The shortcut of a runtime key code ("Ctrl+P"), empty when it has no Qt form.
QKeySequence Shortcut(int32_t code) {
  // Code 0 means no shortcut.
  if (code == 0) return {};
  const int32_t number = key::Base(code);
  int qtKey = 0;
  // Only letters, digits, F1 to F12, Insert and Delete have a Qt form; any other key gives no
  // shortcut, whatever its modifiers.
  if (number >= key::LetterA && number <= key::LetterA + 25) qtKey = Qt::Key_A + (number - key::LetterA);
  else if (number >= key::Digit0 && number <= key::Digit0 + 9) qtKey = Qt::Key_0 + (number - key::Digit0);
  else if (number >= key::F1 && number <= key::F12) qtKey = Qt::Key_F1 + (number - key::F1);
  else if (number == key::Insert) qtKey = Qt::Key_Insert;
  else if (number == key::Delete) qtKey = Qt::Key_Delete;
  else return {};
  int modifiers = 0;
  if (code & key::ShiftBit) modifiers |= Qt::SHIFT;
  if (code & key::CtrlBit) modifiers |= Qt::CTRL;
  if (code & key::AltBit) modifiers |= Qt::ALT;
  // The Qt key and the modifier flags combine into one key value, so LetterA + 2 with the Ctrl bit
  // becomes Ctrl+C.
  return QKeySequence(qtKey | modifiers);
}

}  // namespace

MenuActions BuildMenuBar(QMenuBar* bar, const std::vector<MenuItemSpec>& items,
                         const std::function<void(int32_t item)>& chosen) {
  MenuActions actions;
  std::set<int32_t> menus;
  // First pass: a number is a menu exactly when some item names it as its parent.
  for (const MenuItemSpec& item : items) {
    if (item.parent != 0) menus.insert(item.parent);
  }
  std::map<int32_t, QMenu*> menuOf;
  for (const MenuItemSpec& item : items) {
    // operator[] inserts a null entry for an unknown parent, so the children of a parent not yet
    // built are skipped; a parent must come before its children.
    QMenu* parentMenu = item.parent == 0 ? nullptr : menuOf[item.parent];
    if (item.parent != 0 && parentMenu == nullptr) continue;  // a parent the list lacks
    if (item.separator) {
      // A separator without a parent goes on the bar itself; separators get no entry in the
      // returned actions.
      if (parentMenu != nullptr) parentMenu->addSeparator();
      else bar->addSeparator();
      continue;
    }
    const QString text = QString::fromStdString(item.text);
    QAction* action = nullptr;
    if (menus.count(item.number) != 0) {
      QMenu* menu = parentMenu != nullptr ? parentMenu->addMenu(text) : bar->addMenu(text);
      menuOf[item.number] = menu;
      action = menu->menuAction();
    } else {
      action = parentMenu != nullptr ? parentMenu->addAction(text) : bar->addAction(text);
      const int32_t number = item.number;
      // chosen is copied into the handler so it outlives this call, and the action as context ends
      // the connection along with the action.
      QObject::connect(action, &QAction::triggered, action, [chosen, number] { chosen(number); });
      const QKeySequence shortcut = Shortcut(item.shortcut);
      if (!shortcut.isEmpty()) action->setShortcut(shortcut);
    }
    if (!item.message.empty()) action->setStatusTip(QString::fromStdString(item.message));
    action->setEnabled(!item.disabled);
    // Only a checked item is made checkable here; SetMenuItemState can make one checkable later.
    if (item.checked) {
      action->setCheckable(true);
      action->setChecked(true);
    }
    actions[item.number] = action;
  }
  return actions;
}

void SetMenuItemState(const MenuActions& actions, int32_t item, bool enabled, bool checked) {
  auto it = actions.find(item);
  // A number not in the map, or an action that has been deleted (the QPointer is then null), is
  // ignored.
  if (it == actions.end() || it->second == nullptr) return;
  QAction* action = it->second;
  action->setEnabled(enabled);
  // An item that was never checkable stays plain when asked to be unchecked; asking for checked
  // makes it checkable.
  if (checked || action->isCheckable()) {
    action->setCheckable(true);
    action->setChecked(checked);
  }
}

}  // namespace mivo::qt
