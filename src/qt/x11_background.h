// What the X server itself shows of a window: its background. The program paints its picture and
// then holds the thread for a whole clip; a window manager that clears or exposes the window
// meanwhile (kwin does, some 30 ms after the first map) would leave it blank until the clip ends.
#pragma once

#include <QImage>

#include "qt/x11_connection.h"

namespace blrqt::x11 {

// Makes the picture (in device pixels, the window's size) the window's background and paints the
// window with it; the server paints it again into every part of the window that gets exposed.
void SetBackground(WindowId w, const QImage& picture);

}  // namespace blrqt::x11
