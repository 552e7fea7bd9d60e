/*
 * Sets and reads window-manager hints through the shared connection helpers: StateAtoms turns the
 * program's state bits into EWMH atoms for both the direct property edit and the client messages,
 * and frame extents are read, asked for when the manager supports it, then polled. Every writer
 * flushes at once so the manager sees the change without waiting for Qt.
 */
#include "qt/x11_hints.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace blrqt::x11 {
namespace {

std::vector<std::uint32_t> StateAtoms(unsigned states) {
  std::vector<std::uint32_t> atoms;
  // Atoms come in a fixed order, taskbar, pager, above; bits outside the three are ignored.
  if (states & kSkipTaskbar) atoms.push_back(InternAtom("_NET_WM_STATE_SKIP_TASKBAR"));
  if (states & kSkipPager) atoms.push_back(InternAtom("_NET_WM_STATE_SKIP_PAGER"));
  if (states & kAbove) atoms.push_back(InternAtom("_NET_WM_STATE_ABOVE"));
  return atoms;
}

bool WmSupports(const char* name) {
  // _NET_SUPPORTED on the root lists the hints the running manager handles; with no manager or no
  // such property the list is empty and the answer false.
  const auto supported = ReadList(Root(), InternAtom("_NET_SUPPORTED"), XCB_ATOM_ATOM);
  return std::find(supported.begin(), supported.end(), InternAtom(name)) != supported.end();
}

std::optional<Extents> ReadExtents(WindowId w) {
  const auto v = ReadList(w, InternAtom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL);
  // Fewer than four cardinals, or no property, means the manager has not set the extents yet.
  if (v.size() < 4) return std::nullopt;
  return Extents{static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
                 static_cast<int>(v[3])};
}

}  // namespace

void SetStateProperty(WindowId w, unsigned add, unsigned remove) {
  xcb_connection_t* c = Connection();
  if (!c) return;
  const std::uint32_t property = InternAtom("_NET_WM_STATE");
  std::vector<std::uint32_t> atoms = ReadList(w, property, XCB_ATOM_ATOM);
  // Removal comes before adding, so a state in both masks ends up present.
  for (std::uint32_t a : StateAtoms(remove)) std::erase(atoms, a);
  for (std::uint32_t a : StateAtoms(add))
    if (std::find(atoms.begin(), atoms.end(), a) == atoms.end()) atoms.push_back(a);
  if (atoms.empty()) {
    xcb_delete_property(c, w, property);
  } else {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, property, XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(atoms.size()), atoms.data());
  }
  xcb_flush(c);
}

void RequestState(WindowId w, bool add, unsigned states) {
  xcb_connection_t* c = Connection();
  if (!c || states == 0) return;
  const std::vector<std::uint32_t> atoms = StateAtoms(states);
  // One message carries two states; source 1 is an ordinary application.
  for (std::size_t i = 0; i < atoms.size(); i += 2) {
    // With three states the second message carries only the third and 0 in the free slot: all bits
    // give (taskbar, pager) then (above, 0).
    const std::uint32_t second = i + 1 < atoms.size() ? atoms[i + 1] : 0;
    SendToRoot(w, InternAtom("_NET_WM_STATE"), {add ? 1u : 0u, atoms[i], second, 1u, 0u});
  }
  xcb_flush(c);
}

void SetMotifHints(WindowId w, bool captionButtons) {
  xcb_connection_t* c = Connection();
  if (!c) return;
  constexpr std::uint32_t kFunctions = 1, kDecorations = 2;
  constexpr std::uint32_t kFuncMove = 4, kFuncMinimize = 8, kFuncClose = 32;
  constexpr std::uint32_t kDecorBorder = 2, kDecorTitle = 8, kDecorMenu = 16, kDecorMinimize = 32;
  // The first word marks both the functions and the decorations words as valid, so the manager
  // reads both.
  const std::array<std::uint32_t, 5> hints{
      kFunctions | kDecorations,
      captionButtons ? kFuncMove | kFuncMinimize | kFuncClose : kFuncMove,
      captionButtons ? kDecorBorder | kDecorTitle | kDecorMenu | kDecorMinimize
                     : kDecorBorder | kDecorTitle,
      0, 0};
  const std::uint32_t property = InternAtom("_MOTIF_WM_HINTS");
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, property, property, 32, hints.size(),
                      hints.data());
  xcb_flush(c);
}

void SetWmClass(WindowId w, std::string_view instance, std::string_view className) {
  xcb_connection_t* c = Connection();
  if (!c) return;
  // WM_CLASS is two NUL-terminated strings, instance then class, each terminator counted in the
  // length.
  std::string value(instance);
  value.push_back('\0');
  value.append(className);
  value.push_back('\0');
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                      static_cast<std::uint32_t>(value.size()), value.data());
  xcb_flush(c);
}

void SetGravity(WindowId w, Gravity gravity) {
  xcb_connection_t* c = Connection();
  if (!c) return;
  // ICCCM 4.1.2.3: 18 cards, flags first, win_gravity last; PWinGravity is bit 9.
  constexpr std::size_t kCards = 18, kGravity = 17;
  constexpr std::uint32_t kPWinGravity = 1u << 9;
  std::vector<std::uint32_t> hints = ReadList(w, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS);
  // A missing or short property is padded with zeros to 18 items and a longer one is cut, so the
  // hints read keep their values and absent ones become 0.
  hints.resize(kCards, 0);
  hints[0] |= kPWinGravity;
  hints[kGravity] = static_cast<std::uint32_t>(gravity);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS,
                      32, kCards, hints.data());
  xcb_flush(c);
}

std::optional<Extents> FrameExtents(WindowId w, bool ask, int waitMs) {
  if (!Available()) return std::nullopt;
  // Extents already present are returned without asking.
  if (auto e = ReadExtents(w)) return e;
  if (!ask || !RequestFrameExtents(w)) return std::nullopt;
  return AwaitFrameExtents(w, waitMs);
}

bool RequestFrameExtents(WindowId w) {
  if (!Available() || !WmSupports("_NET_REQUEST_FRAME_EXTENTS")) return false;
  SendToRoot(w, InternAtom("_NET_REQUEST_FRAME_EXTENTS"), {0, 0, 0, 0, 0});
  xcb_flush(Connection());
  return true;
}

std::optional<Extents> AwaitFrameExtents(WindowId w, int waitMs) {
  if (!Available()) return std::nullopt;
  // The answer is a property change on our window; polling it keeps Qt's event queue untouched.
  // The window waits for it to be shown, so it is looked for often.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  do {
    if (auto e = ReadExtents(w)) return e;
    // Each read is a round trip; with the default 500 ms this makes at most about a thousand.
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  } while (std::chrono::steady_clock::now() < deadline);
  // One last read after the deadline, so an answer that came during the final sleep is not lost.
  return ReadExtents(w);
}

}  // namespace blrqt::x11
