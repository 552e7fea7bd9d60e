#include "qt/x11_hints.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <QtGui/qguiapplication_platform.h>
#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace blrqt::x11 {

xcb_connection_t* Connection() {
  auto* app = qGuiApp;
  if (!app || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

namespace {

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  static std::map<std::string, xcb_atom_t> cache;
  auto it = cache.find(name);
  if (it != cache.end()) return it->second;
  Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
  const xcb_atom_t atom = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
  if (atom != XCB_ATOM_NONE) cache.emplace(name, atom);
  return atom;
}

xcb_window_t Root(xcb_connection_t* c) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  return xcb_setup_roots_iterator(setup).data->root;
}

std::vector<xcb_atom_t> StateAtoms(xcb_connection_t* c, unsigned states) {
  std::vector<xcb_atom_t> atoms;
  if (states & kSkipTaskbar) atoms.push_back(Atom(c, "_NET_WM_STATE_SKIP_TASKBAR"));
  if (states & kSkipPager) atoms.push_back(Atom(c, "_NET_WM_STATE_SKIP_PAGER"));
  if (states & kAbove) atoms.push_back(Atom(c, "_NET_WM_STATE_ABOVE"));
  return atoms;
}

template <class T>
std::vector<T> ReadList(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type) {
  Reply<xcb_get_property_reply_t> r(
      xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, type, 0, 1024), nullptr));
  std::vector<T> out;
  if (!r || r->type != type || r->format != 32) return out;
  const auto* data = static_cast<const T*>(xcb_get_property_value(r.get()));
  out.assign(data, data + xcb_get_property_value_length(r.get()) / 4);
  return out;
}

bool WmSupports(xcb_connection_t* c, const char* name) {
  const xcb_atom_t wanted = Atom(c, name);
  const auto supported = ReadList<xcb_atom_t>(c, Root(c), Atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM);
  return std::find(supported.begin(), supported.end(), wanted) != supported.end();
}

void SendToRoot(xcb_connection_t* c, xcb_window_t w, xcb_atom_t type,
                std::array<std::uint32_t, 5> data) {
  xcb_client_message_event_t ev{};
  ev.response_type = XCB_CLIENT_MESSAGE;
  ev.format = 32;
  ev.window = w;
  ev.type = type;
  std::copy(data.begin(), data.end(), ev.data.data32);
  xcb_send_event(c, 0, Root(c),
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&ev));
}

// The window's attributes; null when it is gone (the error stays here, out of Qt's log).
Reply<xcb_get_window_attributes_reply_t> Attributes(xcb_connection_t* c, xcb_window_t w) {
  xcb_generic_error_t* error = nullptr;
  Reply<xcb_get_window_attributes_reply_t> a(
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), &error));
  std::free(error);
  return a;
}

void SleepMs(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

bool Available() {
  return Connection() != nullptr;
}

std::uint32_t InternAtom(const char* name) {
  xcb_connection_t* c = Connection();
  return c ? Atom(c, name) : 0;
}

bool CanConnect() {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  const bool ok = xcb_connection_has_error(c) == 0;
  xcb_disconnect(c);
  return ok;
}

namespace {

class ButtonTracker final : public QAbstractNativeEventFilter {
 public:
  explicit ButtonTracker(xcb_connection_t* c) {
    const xcb_query_extension_reply_t* xi = xcb_get_extension_data(c, &xcb_input_id);
    xinput_ = xi && xi->present ? xi->major_opcode : 0;
  }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const std::uint8_t kind = event->response_type & 0x7F;
    if (kind == XCB_BUTTON_PRESS || kind == XCB_BUTTON_RELEASE) {
      // Press and release share one layout.
      const auto* b = reinterpret_cast<const xcb_button_press_event_t*>(event);
      window = b->event;
      at = DevicePoint{b->event_x, b->event_y};
    } else if (kind == XCB_GE_GENERIC && xinput_) {
      // Qt takes the mouse through XInput 2 where the server has it.
      const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
      if (ge->extension == xinput_ && (ge->event_type == XCB_INPUT_BUTTON_PRESS ||
                                       ge->event_type == XCB_INPUT_BUTTON_RELEASE)) {
        const auto* b = reinterpret_cast<const xcb_input_button_press_event_t*>(event);
        window = b->event;
        at = DevicePoint{b->event_x >> 16, b->event_y >> 16};  // 16.16 fixed point
      }
    }
    return false;  // Qt handles the event as usual
  }
  WindowId window = 0;
  DevicePoint at;

 private:
  std::uint8_t xinput_ = 0;
};

ButtonTracker* g_buttons = nullptr;

}  // namespace

void TrackButtons() {
  xcb_connection_t* c = Connection();
  if (g_buttons || !c) return;
  g_buttons = new ButtonTracker(c);  // lives as long as the application
  QCoreApplication::instance()->installNativeEventFilter(g_buttons);
}

std::optional<DevicePoint> LastButtonAt(WindowId w) {
  if (!g_buttons || g_buttons->window != w) return std::nullopt;
  return g_buttons->at;
}

void Sync() {
  xcb_connection_t* c = Connection();
  if (!c) return;
  xcb_flush(c);
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

void SetStateProperty(WindowId w, unsigned add, unsigned remove) {
  xcb_connection_t* c = Connection();
  if (!c) return;
  const xcb_atom_t property = Atom(c, "_NET_WM_STATE");
  std::vector<xcb_atom_t> atoms = ReadList<xcb_atom_t>(c, w, property, XCB_ATOM_ATOM);
  for (xcb_atom_t a : StateAtoms(c, remove)) std::erase(atoms, a);
  for (xcb_atom_t a : StateAtoms(c, add))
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
  const std::vector<xcb_atom_t> atoms = StateAtoms(c, states);
  // One message carries two states; source 1 is an ordinary application.
  for (std::size_t i = 0; i < atoms.size(); i += 2) {
    const std::uint32_t second = i + 1 < atoms.size() ? atoms[i + 1] : 0;
    SendToRoot(c, w, Atom(c, "_NET_WM_STATE"), {add ? 1u : 0u, atoms[i], second, 1u, 0u});
  }
  xcb_flush(c);
}

void SetMotifHints(WindowId w, bool captionButtons) {
  xcb_connection_t* c = Connection();
  if (!c) return;
  constexpr std::uint32_t kFunctions = 1, kDecorations = 2;
  constexpr std::uint32_t kFuncMove = 4, kFuncMinimize = 8, kFuncClose = 32;
  constexpr std::uint32_t kDecorBorder = 2, kDecorTitle = 8, kDecorMenu = 16, kDecorMinimize = 32;
  const std::array<std::uint32_t, 5> hints{
      kFunctions | kDecorations,
      captionButtons ? kFuncMove | kFuncMinimize | kFuncClose : kFuncMove,
      captionButtons ? kDecorBorder | kDecorTitle | kDecorMenu | kDecorMinimize
                     : kDecorBorder | kDecorTitle,
      0, 0};
  const xcb_atom_t property = Atom(c, "_MOTIF_WM_HINTS");
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, property, property, 32, hints.size(),
                      hints.data());
  xcb_flush(c);
}

void SetWmClass(WindowId w, std::string_view instance, std::string_view className) {
  xcb_connection_t* c = Connection();
  if (!c) return;
  std::string value(instance);
  value.push_back('\0');
  value.append(className);
  value.push_back('\0');
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                      static_cast<std::uint32_t>(value.size()), value.data());
  xcb_flush(c);
}

std::optional<Extents> FrameExtents(WindowId w, bool ask, int waitMs) {
  xcb_connection_t* c = Connection();
  if (!c) return std::nullopt;
  const xcb_atom_t property = Atom(c, "_NET_FRAME_EXTENTS");
  auto read = [&]() -> std::optional<Extents> {
    const auto v = ReadList<std::uint32_t>(c, w, property, XCB_ATOM_CARDINAL);
    if (v.size() < 4) return std::nullopt;
    return Extents{static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
                   static_cast<int>(v[3])};
  };
  if (auto e = read()) return e;
  if (!ask || !WmSupports(c, "_NET_REQUEST_FRAME_EXTENTS")) return std::nullopt;
  SendToRoot(c, w, Atom(c, "_NET_REQUEST_FRAME_EXTENTS"), {0, 0, 0, 0, 0});
  xcb_flush(c);
  // The answer is a property change on our window; polling it keeps Qt's event queue untouched.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  do {
    if (auto e = read()) return e;
    SleepMs(2);
  } while (std::chrono::steady_clock::now() < deadline);
  return read();
}

void WaitUntilWithdrawn(WindowId w, int waitMs) {
  xcb_connection_t* c = Connection();
  if (!c) return;
  const xcb_atom_t wmState = Atom(c, "WM_STATE");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    // ICCCM: the manager deletes WM_STATE or sets it to WithdrawnState (0) once it let go.
    const auto v = ReadList<std::uint32_t>(c, w, wmState, wmState);
    if (v.empty() || v[0] == 0) return;
    if (std::chrono::steady_clock::now() >= deadline) return;
    SleepMs(2);
  }
}

bool SelectMore(WindowId w, std::uint32_t mask) {
  xcb_connection_t* c = Connection();
  if (!c) return false;
  const auto a = Attributes(c, w);
  if (!a) return false;
  const std::uint32_t value = a->your_event_mask | mask;
  Reply<xcb_generic_error_t> failed(
      xcb_request_check(c, xcb_change_window_attributes_checked(c, w, XCB_CW_EVENT_MASK, &value)));
  return !failed;
}

void DropInputFocus() {
  xcb_connection_t* c = Connection();
  if (!c) return;
  xcb_set_input_focus(c, XCB_INPUT_FOCUS_NONE, XCB_NONE, XCB_CURRENT_TIME);
  xcb_flush(c);
}

bool Unmapped(WindowId w) {
  xcb_connection_t* c = Connection();
  if (!c) return false;
  const auto a = Attributes(c, w);
  return a && a->map_state == XCB_MAP_STATE_UNMAPPED;
}

void Map(WindowId w) {
  xcb_connection_t* c = Connection();
  if (!c) return;
  xcb_map_window(c, w);
  xcb_flush(c);
}

class ManagerWatch final : public QAbstractNativeEventFilter {
 public:
  ManagerWatch(xcb_connection_t* c, std::function<void()> changed)
      : changed_(std::move(changed)),
        selection_(Atom(c, "WM_S0")),  // the screen Qt's connection uses first
        manager_(Atom(c, "MANAGER")),
        root_(Root(c)) {
    // A new manager says so to the root's structure listeners; the old one's end is the
    // destruction of its selection window.
    SelectMore(root_, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection_), nullptr));
    Follow(owner ? owner->owner : 0);
    QCoreApplication::instance()->installNativeEventFilter(this);
  }
  ~ManagerWatch() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    switch (event->response_type & 0x7F) {
      case XCB_CLIENT_MESSAGE: {
        const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(event);
        if (m->window == root_ && m->type == manager_ && m->format == 32 &&
            m->data.data32[1] == selection_) {
          Follow(m->data.data32[2]);
          Changed();
        }
        break;
      }
      case XCB_DESTROY_NOTIFY: {
        const auto* d = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
        if (owner_ && d->window == owner_) {
          owner_ = 0;
          Changed();
        }
        break;
      }
      default:
        break;
    }
    return false;
  }

 private:
  void Follow(xcb_window_t owner) {
    owner_ = owner && SelectMore(owner, XCB_EVENT_MASK_STRUCTURE_NOTIFY) ? owner : 0;
  }
  // Not from inside Qt's event dispatch: the callback may map windows.
  void Changed() {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [alive = std::weak_ptr<bool>(alive_), f = changed_] {
          if (alive.lock()) f();
        },
        Qt::QueuedConnection);
  }

  std::function<void()> changed_;
  xcb_atom_t selection_, manager_;
  xcb_window_t root_;
  xcb_window_t owner_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

void ManagerWatchDeleter::operator()(ManagerWatch* w) const {
  delete w;
}

ManagerWatchPtr WatchWindowManager(std::function<void()> changed) {
  xcb_connection_t* c = Connection();
  if (!c) return nullptr;
  return ManagerWatchPtr(new ManagerWatch(c, std::move(changed)));
}

}  // namespace blrqt::x11
