#include "qt/xembed_tray.h"

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <cstdlib>
#include <memory>
#include <string>

#include "qt/x11_connection.h"

namespace blrqt {
namespace {

constexpr std::uint32_t kRequestDock = 0;  // SYSTEM_TRAY_REQUEST_DOCK
constexpr int kAnswerMs = 3000;
// The size trays give icons, in the program's pixels; what a tray that sizes its icons by their
// hints (trayer, GNOME Shell's legacy tray) asks for.
constexpr int kIconSize = 22;

xcb_screen_t* Screen(xcb_connection_t* c, int number) {
  auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; it.rem; ++i, xcb_screen_next(&it)) {
    if (i == number) return it.data;
  }
  return nullptr;
}

// The depth of one of the screen's visuals; 0 if the screen has none of that id.
int VisualDepth(xcb_screen_t* screen, xcb_visualid_t visual) {
  for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d)) {
    for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
      if (v.data->visual_id == visual) return d.data->depth;
    }
  }
  return 0;
}

// The visual the manager asks its icons to use; 0 if it names none.
xcb_visualid_t TrayVisual(xcb_connection_t* c, xcb_window_t manager) {
  const auto atom = x11::InternAtom("_NET_SYSTEM_TRAY_VISUAL");
  xcb_generic_error_t* error = nullptr;
  x11::Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
      c, xcb_get_property(c, 0, manager, atom, XCB_ATOM_VISUALID, 0, 1), &error));
  std::free(error);
  if (!r || r->format != 32 || xcb_get_property_value_length(r.get()) < 4) return 0;
  return *static_cast<const xcb_visualid_t*>(xcb_get_property_value(r.get()));
}

// The window's parent now; 0 if the window is gone.
xcb_window_t ParentOf(xcb_connection_t* c, xcb_window_t w) {
  x11::Reply<xcb_query_tree_reply_t> r(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
  return r ? r->parent : 0;
}

}  // namespace

// The window in the tray. Its background is the tray's own: an ARGB window when the tray asks
// for one, otherwise the parent's background read back from the server before the icon goes on.
class XembedIcon final : public QWidget {
 public:
  XembedIcon(forms::TraySink& sink, bool translucent)
      : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint),
        sink_(&sink),
        translucent_(translucent) {
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setAttribute(Qt::WA_QuitOnClose, false);
    setAttribute(Qt::WA_TranslucentBackground, translucent);
    // Trays that size an icon by its WM_NORMAL_HINTS read the minimum (then the base) size, and
    // give a window with neither a slot one pixel wide. The tray's own size wins in the end: the
    // icon is drawn at whatever size it is given.
    setMinimumSize(kIconSize, kIconSize);
    setBaseSize(kIconSize, kIconSize);
    resize(kIconSize, kIconSize);
  }
  void SetImage(const QIcon& image) {
    image_ = image;
    update();
  }
  // Shown only once in the tray: a window mapped before the tray reparents it is unmapped and
  // mapped again by the server, and a tray may take that unmap as the icon going (icewm hides
  // its slot for good). The tray may have mapped it already, before Qt thought it shown, so the
  // server is asked for an expose to paint it.
  void Embedded() {
    background_ = QPixmap();
    show();
    if (xcb_connection_t* c = x11::Connection()) {
      xcb_clear_area(c, 1, static_cast<xcb_window_t>(winId()), 0, 0, 0, 0);
      xcb_flush(c);
    }
    update();
  }
  // The server has just filled part of the window with the tray's background. What was read back
  // before may be stale: a tray lays its slots out after it takes the icon in, and a window read
  // while the tray still clipped it comes back undefined. So it is read again, and all drawn.
  void Exposed() {
    if (translucent_) return;
    background_ = QPixmap();
    update();
  }
  // Hides it and lets it go, once the event it may be handling is over: a press opens the menu,
  // and the tray can go away while the menu is open.
  void Retire() {
    sink_ = nullptr;
    hide();
    if (depth_ == 0) {
      deleteLater();
    } else {
      retired_ = true;
    }
  }

 protected:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::DeferredDelete) return QWidget::event(e);  // gone after it
    ++depth_;
    const bool handled = QWidget::event(e);
    if (--depth_ == 0 && retired_) {
      retired_ = false;
      deleteLater();
    }
    return handled;
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (!sink_) return;
    switch (e->button()) {
      case Qt::LeftButton:
        sink_->NativeTrayMouse(forms::TrayAction::LeftPress);
        break;
      case Qt::RightButton:
        sink_->NativeTrayMouse(forms::TrayAction::RightPress);
        break;
      case Qt::MiddleButton:
        sink_->NativeTrayMouse(forms::TrayAction::Other);
        break;
      default:
        break;
    }
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    if (sink_ && e->button() == Qt::LeftButton)
      sink_->NativeTrayMouse(forms::TrayAction::LeftDoubleClick);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    if (translucent_) {
      painter.setCompositionMode(QPainter::CompositionMode_Source);
      painter.fillRect(rect(), Qt::transparent);
      painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else {
      if (background_.isNull() || background_.size() != size()) background_ = Background();
      painter.drawPixmap(0, 0, background_);
    }
    image_.paint(&painter, rect());
  }

 private:
  QPixmap Background() {
    xcb_connection_t* c = x11::Connection();
    QScreen* s = screen();
    if (!c || !s) return QPixmap();
    const xcb_window_t w = static_cast<xcb_window_t>(winId());
    xcb_clear_area(c, 0, w, 0, 0, 0, 0);
    x11::Sync();
    return s->grabWindow(winId(), 0, 0, width(), height());
  }

  forms::TraySink* sink_;
  bool translucent_;
  QIcon image_;
  QPixmap background_;
  int depth_ = 0;
  bool retired_ = false;
};

XembedTray::XembedTray(forms::TraySink& sink, std::function<void()> changed)
    : sink_(sink), changed_(std::move(changed)) {
  answer_.setSingleShot(true);
  answer_.setInterval(kAnswerMs);
  QObject::connect(&answer_, &QTimer::timeout, [this] {
    if (embedded_) return;
    // A clip may have held the thread past the wait, with the tray's answer queued behind it.
    if (const auto parent = ParentOf(x11::Connection(), iconWindow_); parent && parent != root_) {
      TakenIn();
      return;
    }
    refused_ = true;
    Withdraw();
    changed_();
  });
  watch_ = x11::WatchSelection("_NET_SYSTEM_TRAY_S",
                               [this](x11::WindowId manager) { ManagerChanged(manager); });
  if (!watch_) return;
  root_ = x11::Root();
  manager_ = watch_->Owner();
  QCoreApplication::instance()->installNativeEventFilter(this);
}

XembedTray::~XembedTray() {
  if (watch_) QCoreApplication::instance()->removeNativeEventFilter(this);
  Withdraw();
}

void XembedTray::ManagerChanged(std::uint32_t manager) {
  // A new manager, or none: the icon goes to the new one (Place, from the event loop), wherever it
  // was before.
  Withdraw();
  manager_ = manager;
  refused_ = false;
  changed_();
}

void XembedTray::Place() {
  if (Available() && !icon_) Create();
}

void XembedTray::SetIcon(const QIcon& icon) {
  image_ = icon;
  if (icon_) icon_->SetImage(image_);
}

void XembedTray::SetTip(const QString& tip) {
  tip_ = tip;
  if (icon_) icon_->setToolTip(tip_);
}

void XembedTray::Create() {
  xcb_connection_t* c = x11::Connection();
  xcb_screen_t* screen = Screen(c, x11::ScreenNumber());
  const xcb_visualid_t visual = TrayVisual(c, manager_);
  const bool translucent = screen && visual && VisualDepth(screen, visual) == 32;
  icon_ = new XembedIcon(sink_, translucent);
  icon_->SetImage(image_);
  icon_->setToolTip(tip_);
  iconWindow_ = static_cast<std::uint32_t>(icon_->winId());
  if (!translucent) {
    const std::uint32_t parentRelative = XCB_BACK_PIXMAP_PARENT_RELATIVE;
    xcb_change_window_attributes(c, iconWindow_, XCB_CW_BACK_PIXMAP, &parentRelative);
  }
  // The tray maps it (XEMBED_MAPPED); the program never does before it is embedded.
  const std::uint32_t info[] = {0, 1};
  const auto xembedInfo = x11::InternAtom("_XEMBED_INFO");
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, iconWindow_, xembedInfo, xembedInfo, 32, 2, info);
  xcb_client_message_event_t request{};
  request.response_type = XCB_CLIENT_MESSAGE;
  request.format = 32;
  request.window = manager_;
  request.type = x11::InternAtom("_NET_SYSTEM_TRAY_OPCODE");
  request.data.data32[0] = XCB_CURRENT_TIME;
  request.data.data32[1] = kRequestDock;
  request.data.data32[2] = iconWindow_;
  xcb_send_event(c, 0, manager_, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&request));
  xcb_flush(c);
  embedded_ = false;
  answer_.start();
}

void XembedTray::TakenIn() {
  embedded_ = true;
  answer_.stop();
  icon_->Embedded();
  changed_();
}

void XembedTray::Withdraw() {
  answer_.stop();
  if (icon_) icon_->Retire();
  icon_ = nullptr;
  iconWindow_ = 0;
  embedded_ = false;
}

bool XembedTray::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t") return false;
  auto* event = static_cast<xcb_generic_event_t*>(message);
  switch (event->response_type & 0x7F) {
    case XCB_REPARENT_NOTIFY: {
      auto* r = reinterpret_cast<xcb_reparent_notify_event_t*>(event);
      if (!iconWindow_ || r->window != iconWindow_) break;
      if (r->parent != root_) {
        if (!embedded_) TakenIn();
      } else if (embedded_) {
        // Given back to the root: the manager is going (its window's end follows) or let go of
        // the icon; either way it no longer shows it, and the window must not stay on the root.
        Withdraw();
        refused_ = true;
        changed_();
      }
      break;
    }
    case XCB_EXPOSE: {
      auto* x = reinterpret_cast<xcb_expose_event_t*>(event);
      if (embedded_ && x->window == iconWindow_ && x->count == 0) icon_->Exposed();
      break;
    }
    default:
      break;
  }
  return false;
}

}  // namespace blrqt
