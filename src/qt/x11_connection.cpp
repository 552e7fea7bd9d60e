/*
 * Wraps Qt's own xcb connection for the program's other X11 code: each helper first asks
 * Connection, which gives nullptr off the xcb platform, and then returns an empty or zero result.
 * Requests whose errors would otherwise reach Qt pass an error pointer and free it here. Atoms are
 * cached by name for the life of the process.
 */
#include "qt/x11_connection.h"

#include <xcb/xcb.h>

#include <QtGui/qguiapplication_platform.h>
#include <QGuiApplication>
#include <algorithm>
#include <cstring>
#include <map>
#include <string>

namespace blrqt::x11 {

xcb_connection_t* Connection() {
  auto* app = qGuiApp;
  if (!app || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

bool Available() {
  return Connection() != nullptr;
}

std::uint32_t InternAtom(const char* name) {
  xcb_connection_t* c = Connection();
  if (!c) return 0;
  // Only atoms the server gave are cached: a failed lookup returns NONE and is asked again next
  // time.
  static std::map<std::string, xcb_atom_t> cache;
  auto it = cache.find(name);
  if (it != cache.end()) return it->second;
  Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
  const xcb_atom_t atom = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
  if (atom != XCB_ATOM_NONE) cache.emplace(name, atom);
  return atom;
}

bool CanConnect() {
  // A connection of its own, not Qt's; xcb_connect returns an object even on failure, and it must
  // still be disconnected.
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  const bool ok = xcb_connection_has_error(c) == 0;
  xcb_disconnect(c);
  return ok;
}

void Sync() {
  xcb_connection_t* c = Connection();
  if (!c) return;
  xcb_flush(c);
  // GetInputFocus is a round trip: its reply comes only after the server has handled every request
  // flushed before it.
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

int ScreenNumber() {
  // Qt's connection was opened on DISPLAY and takes its screen as the primary one.
  char* host = nullptr;
  int display = 0, screen = 0;
  if (!xcb_parse_display(nullptr, &host, &display, &screen)) return 0;
  std::free(host);
  return screen;
}

WindowId Root() {
  xcb_connection_t* c = Connection();
  if (!c) return 0;
  auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
  const int wanted = ScreenNumber();
  for (int i = 0; it.rem; ++i, xcb_screen_next(&it)) {
    if (i == wanted) return it.data->root;
  }
  // A screen number beyond the server's screens falls back to the first screen.
  return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

std::optional<WindowAttributes> Attributes(WindowId w) {
  xcb_connection_t* c = Connection();
  if (!c) return std::nullopt;
  // A window that is gone answers with an error, which stays here, out of Qt's log.
  xcb_generic_error_t* error = nullptr;
  Reply<xcb_get_window_attributes_reply_t> a(
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), &error));
  std::free(error);
  if (!a) return std::nullopt;
  return WindowAttributes{a->map_state == XCB_MAP_STATE_UNMAPPED, a->your_event_mask};
}

bool SelectMore(WindowId w, std::uint32_t mask) {
  xcb_connection_t* c = Connection();
  const auto a = Attributes(w);
  if (!c || !a) return false;
  // An event mask set here replaces this client's whole selection, hence the read and OR; a window
  // gone between the read and the change is caught by the checked request.
  const std::uint32_t value = a->ownEventMask | mask;
  Reply<xcb_generic_error_t> failed(
      xcb_request_check(c, xcb_change_window_attributes_checked(c, w, XCB_CW_EVENT_MASK, &value)));
  return !failed;
}

std::vector<std::uint32_t> ReadList(WindowId w, std::uint32_t property, std::uint32_t type) {
  std::vector<std::uint32_t> out;
  xcb_connection_t* c = Connection();
  if (!c) return out;
  xcb_generic_error_t* error = nullptr;
  Reply<xcb_get_property_reply_t> r(
      xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, type, 0, 1024), &error));
  std::free(error);
  if (!r || r->type != type || r->format != 32) return out;
  const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
  // The value length is in bytes, so dividing by 4 gives the number of 32-bit items.
  out.assign(data, data + xcb_get_property_value_length(r.get()) / 4);
  return out;
}

void SendToRoot(WindowId w, std::uint32_t type, std::array<std::uint32_t, 5> data) {
  xcb_connection_t* c = Connection();
  if (!c) return;
  xcb_client_message_event_t ev{};
  ev.response_type = XCB_CLIENT_MESSAGE;
  ev.format = 32;
  ev.window = w;
  ev.type = type;
  std::copy(data.begin(), data.end(), ev.data.data32);
  // Propagate is off, and both substructure masks reach the window manager as EWMH asks for such
  // messages.
  xcb_send_event(c, 0, Root(),
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&ev));
}

}  // namespace blrqt::x11
