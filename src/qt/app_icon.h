// The program's icon at every size the desktop's icon theme gets, built into the executable: the
// windows carry it, and the tray can show it.
#pragma once

#include <QIcon>

namespace blrqt {

// One image per size, each drawn at that size. Needs the QGuiApplication.
QIcon AppIcon();

}  // namespace blrqt
