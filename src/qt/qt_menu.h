// A QMenu made from the forms layer's menu items, anew each time it opens.
#pragma once

#include <QMenu>
#include <map>

#include "forms/backend.h"
#include "forms/types.h"

namespace blrqt {

// Adds the children of parent to menu, submenus included; returns which leaf each action is.
// Captions and marks follow the forms layer's rules (forms/menu.h), "-" is a separator, disabled
// items and submenus cannot be chosen.
std::map<QAction*, forms::TMenuItem*> FillMenu(QMenu& menu, const forms::TMenuItem& parent);

// Where the menu's top-left goes for a menu of that width opened at the point.
QPoint MenuOrigin(QPoint at, int width, forms::TPopupAlignment alignment);

}  // namespace blrqt
