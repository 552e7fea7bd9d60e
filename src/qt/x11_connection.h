// The program's X connection (Qt's own) and what every X11 unit of the program shares: atoms,
// the program's screen, property reads. Every call does nothing when the program does not run on
// an X server (offscreen, Wayland without XWayland).
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

struct xcb_connection_t;

namespace blrqt::x11 {

using WindowId = std::uint32_t;

// True when Qt runs on xcb and has a connection.
bool Available();
// Qt's own connection, nullptr when there is none.
xcb_connection_t* Connection();
// The atom of that name, made if need be (kept for the program's life); 0 without a server.
std::uint32_t InternAtom(const char* name);
// Whether the X server named by DISPLAY answers; asked before Qt starts, which aborts if not.
bool CanConnect();

// Everything sent so far has reached the server and been handled by it.
void Sync();

// The screen DISPLAY names, where Qt puts the program's windows, and its root window (0 without
// a server). Window managers and trays own their selections per screen: this is the one.
int ScreenNumber();
WindowId Root();

// What the program needs to know of a window from the server; nullopt when it is gone.
struct WindowAttributes {
  bool unmapped = false;
  std::uint32_t ownEventMask = 0;  // what this program selects on it
};
std::optional<WindowAttributes> Attributes(WindowId w);

// Adds to the events this program selects on another program's window (or the root), keeping
// what Qt selected there. False when the window is gone.
bool SelectMore(WindowId w, std::uint32_t mask);

// A property of 32-bit items of that type; empty when it is not there or of another type.
std::vector<std::uint32_t> ReadList(WindowId w, std::uint32_t property, std::uint32_t type);

// A client message about window w to the root's window manager (EWMH).
void SendToRoot(WindowId w, std::uint32_t type, std::array<std::uint32_t, 5> data);

// xcb replies are malloc'd.
struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

}  // namespace blrqt::x11
