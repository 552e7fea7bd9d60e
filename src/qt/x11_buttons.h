// Where the mouse buttons went down and up, in device pixels, read from the X events themselves.
// Qt hands widgets positions rounded to whole logical pixels, which at a desktop scale moves half
// of every logical pixel into the next one.
#pragma once

#include <optional>

#include "qt/x11_connection.h"

namespace blrqt::x11 {

struct DevicePoint {
  int x = 0, y = 0;
};
// Where the latest button press or release happened in window w, if that event was in w.
std::optional<DevicePoint> LastButtonAt(WindowId w);
// Starts keeping those places; called once the application exists.
void TrackButtons();

}  // namespace blrqt::x11
