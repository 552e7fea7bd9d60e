/*
 * Small map-time helpers on Qt's connection: a bounded poll of WM_STATE, an unmapped check, a map
 * request that bypasses Qt, and a scoped server grab.
 */
#include "qt/x11_mapping.h"

#include <xcb/xcb.h>

#include <chrono>
#include <thread>

namespace blrqt::x11 {

void WaitUntilWithdrawn(WindowId w, int waitMs) {
  if (!Available()) return;
  const std::uint32_t wmState = InternAtom("WM_STATE");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    // ICCCM: the manager deletes WM_STATE or sets it to WithdrawnState (0) once it let go.
    const auto v = ReadList(w, wmState, wmState);
    // No property at all also counts as withdrawn, so a window never managed returns at once.
    if (v.empty() || v[0] == 0) return;
    if (std::chrono::steady_clock::now() >= deadline) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

bool Unmapped(WindowId w) {
  const auto a = Attributes(w);
  return a && a->unmapped;
}

void Map(WindowId w) {
  xcb_connection_t* c = Connection();
  if (!c) return;
  xcb_map_window(c, w);
  xcb_flush(c);
}

ServerGrab::ServerGrab() {
  if (xcb_connection_t* c = Connection()) xcb_grab_server(c);
}

ServerGrab::~ServerGrab() {
  if (xcb_connection_t* c = Connection()) {
    xcb_ungrab_server(c);
    // The flush sends the ungrab at once rather than leaving the server grabbed until Qt next
    // flushes.
    xcb_flush(c);
  }
}

}  // namespace blrqt::x11
