// The window-manager hints the program sets on X11 itself (EWMH states, Motif decorations, frame
// extents, WM_CLASS, size hints) through Qt's own xcb connection. Every call does nothing when
// the program does not run on an X server (offscreen, Wayland without XWayland).
#pragma once

#include <optional>
#include <string_view>

#include "qt/x11_connection.h"

namespace blrqt::x11 {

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

// WM_NORMAL_HINTS' win_gravity, the rest of the hints left as they are. With kCentreGravity the
// window manager keeps the centre of the window where the program put the client as it adds its
// frame; kStaticGravity (Qt's own) keeps the client where it is.
enum class Gravity : std::uint32_t { kCentreGravity = 5, kStaticGravity = 10 };
void SetGravity(WindowId w, Gravity gravity);

struct Extents {
  int left = 0, right = 0, top = 0, bottom = 0;
};
// _NET_FRAME_EXTENTS as the window manager set it. With ask, a window manager that supports it is
// asked to set it first (for a window not mapped yet), waiting for at most `waitMs`: one that
// says it answers is given time to, even on a loaded machine.
std::optional<Extents> FrameExtents(WindowId w, bool ask, int waitMs = 500);
// Only the question: asks a window manager that supports it to set _NET_FRAME_EXTENTS on a
// window not mapped yet, so that the program can do other work while it answers; false when it
// does not support that. The answer is then waited for with AwaitFrameExtents.
bool RequestFrameExtents(WindowId w);
std::optional<Extents> AwaitFrameExtents(WindowId w, int waitMs = 500);

}  // namespace blrqt::x11
