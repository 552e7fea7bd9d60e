// The window-manager hints the program sets on X11 itself (EWMH states, Motif decorations, frame
// extents, WM_CLASS) through Qt's own xcb connection. Every call does nothing when the program
// does not run on an X server (offscreen, Wayland without XWayland).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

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

// Where the latest button press or release happened in window w, in device pixels, if that event
// was in w. Qt hands widgets positions rounded to whole logical pixels, which at a desktop scale
// moves half of every logical pixel into the next one; this is the unrounded place.
struct DevicePoint {
  int x = 0, y = 0;
};
std::optional<DevicePoint> LastButtonAt(WindowId w);
// Starts keeping those places; called once the application exists.
void TrackButtons();

// The _NET_WM_STATE entries the program manages.
inline constexpr unsigned kSkipTaskbar = 1, kSkipPager = 2, kAbove = 4;

// Edits _NET_WM_STATE directly (for a window that is not mapped): adds the states in `add`,
// removes those in `remove`, keeps every other entry.
void SetStateProperty(WindowId w, unsigned add, unsigned remove);
// Asks the window manager to add or remove states of a mapped window (EWMH client message).
void RequestState(WindowId w, bool add, unsigned states);

// _MOTIF_WM_HINTS: a border and a title, and either every caption button or none (move only).
void SetMotifHints(WindowId w, bool captionButtons);

void SetWmClass(WindowId w, std::string_view instance, std::string_view className);

struct Extents {
  int left = 0, right = 0, top = 0, bottom = 0;
};
// _NET_FRAME_EXTENTS as the window manager set it. With ask, a window manager that supports it is
// asked to set it first (for a window not mapped yet), waiting for at most `waitMs`.
std::optional<Extents> FrameExtents(WindowId w, bool ask, int waitMs = 100);

// Waits (at most `waitMs`) until the window manager has taken a hidden window back to the
// withdrawn state, so that properties set for the next map are not dropped by its clean-up.
void WaitUntilWithdrawn(WindowId w, int waitMs = 100);

// Takes the keyboard focus away from whichever window has it: keys go nowhere until the window
// manager or the user gives it to a window again.
void DropInputFocus();

// Adds to the events this program selects on another program's window (or the root), keeping
// what Qt selected there. False when the window is gone.
bool SelectMore(WindowId w, std::uint32_t mask);

// Whether the window is unmapped on the server (false when it is gone or there is no server).
bool Unmapped(WindowId w);
// Maps the window again without Qt, which already counts it as shown.
void Map(WindowId w);

// Calls `changed` (from the event loop) when a window manager takes over the screen and when the
// one there goes: a map request that a departing manager took is then lost, and the window has
// to ask again. Watching ends with the returned object.
class ManagerWatch;
struct ManagerWatchDeleter {
  void operator()(ManagerWatch* w) const;
};
using ManagerWatchPtr = std::unique_ptr<ManagerWatch, ManagerWatchDeleter>;
ManagerWatchPtr WatchWindowManager(std::function<void()> changed);

}  // namespace blrqt::x11
