// The program's icon at every size the desktop's icon theme gets, built into the executable: the
// windows carry it, and the tray can show it.
#pragma once

#include <QIcon>

#include "qt/x11_connection.h"

namespace blrqt {

// One image per size, each drawn at that size. Needs the QGuiApplication.
QIcon AppIcon();

// Gives a window of the program the icon as its _NET_WM_ICON, every size, for the window
// manager's frame and task switchers. Qt is given no window icon: it would copy every size
// for every window it makes (menus and tooltips too) to write the same property.
void SetWindowIcon(x11::WindowId window);

}  // namespace blrqt
