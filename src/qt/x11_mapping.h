// Mapping the program's windows where Qt alone gets it wrong: a map request a departing window
// manager swallowed, a clean-up of the last unmap still under way, a window manager that must
// read a window's hints as one.
#pragma once

#include "qt/x11_connection.h"

namespace blrqt::x11 {

// Waits (at most `waitMs`) until the window manager has taken a hidden window back to the
// withdrawn state, so that properties set for the next map are not dropped by its clean-up.
void WaitUntilWithdrawn(WindowId w, int waitMs = 100);

// Whether the window is unmapped on the server (false when it is gone or there is no server).
bool Unmapped(WindowId w);
// Maps the window again without Qt, which already counts it as shown.
void Map(WindowId w);

// While it lives, the server handles no other client's requests (the window manager's among
// them), so that what the program writes around a map is read as one. Never wait for another
// client while holding it.
class ServerGrab {
 public:
  ServerGrab();
  ~ServerGrab();
  ServerGrab(const ServerGrab&) = delete;
  ServerGrab& operator=(const ServerGrab&) = delete;
};

}  // namespace blrqt::x11
