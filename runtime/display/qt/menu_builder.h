// The menu bar of a window from its menu items: menus and items with their mnemonics,
// shortcuts, status-bar texts, separators, enabled and checked states. Choosing an item
// calls `chosen` with its (negative) number.
#pragma once

#include <QPointer>

#include <functional>
#include <map>
#include <vector>

#include "runtime/window/window_model.h"

class QAction;
class QMenuBar;
class QWidget;

namespace mivo::qt {

using MenuActions = std::map<int32_t, QPointer<QAction>>;

// Fills `bar`; returns the actions by item number (menus included).
MenuActions BuildMenuBar(QMenuBar* bar, const std::vector<MenuItemSpec>& items,
                         const std::function<void(int32_t item)>& chosen);

void SetMenuItemState(const MenuActions& actions, int32_t item, bool enabled, bool checked);

}  // namespace mivo::qt
