#include "qt/qt_window.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWindowStateChangeEvent>
#include <chrono>
#include <cmath>
#include <thread>

#include "app_id.h"
#include "qt/app_icon.h"
#include "qt/qt_backend.h"
#include "qt/qt_canvas.h"
#include "qt/qt_text.h"
#include "qt/x11_background.h"
#include "qt/x11_buttons.h"
#include "qt/x11_mapping.h"

namespace blrqt {
namespace {

constexpr Qt::WindowFlags kBareFrame = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
constexpr Qt::WindowFlags kButtonsFrame = kBareFrame | Qt::WindowSystemMenuHint |
                                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;

std::optional<forms::TMouseButton> ToButton(Qt::MouseButton b) {
  switch (b) {
    case Qt::LeftButton:
      return forms::TMouseButton::mbLeft;
    case Qt::RightButton:
      return forms::TMouseButton::mbRight;
    case Qt::MiddleButton:
      return forms::TMouseButton::mbMiddle;
    default:
      return std::nullopt;
  }
}

forms::Point ToPoint(const QWidget* widget, const QMouseEvent* e) {
  const qreal ratio = widget->devicePixelRatioF();
  if (ratio != 1.0) {
    // Qt rounds to whole logical pixels, which moves half of each one into the next.
    if (auto d = x11::LastButtonAt(static_cast<x11::WindowId>(widget->internalWinId()))) {
      return forms::Point{static_cast<int>(std::floor(d->x / ratio)),
                          static_cast<int>(std::floor(d->y / ratio))};
    }
  }
  const QPoint p = e->position().toPoint();
  return forms::Point{p.x(), p.y()};
}

}  // namespace

FormWidget::FormWidget(forms::WindowSink& sink) : QWidget(nullptr, kBareFrame), sink_(&sink) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  // The tip shows over an inactive window as well.
  setAttribute(Qt::WA_AlwaysShowToolTips);
  setFocusPolicy(Qt::StrongFocus);
}

bool FormWidget::event(QEvent* e) {
  // The widget is gone after it: nothing may be counted on it.
  if (e->type() == QEvent::DeferredDelete) return QWidget::event(e);
  struct Depth {
    int& d;
    explicit Depth(int& d) : d(++d) {}
    ~Depth() { --d; }
  } depth(depth_);
  if (e->type() == QEvent::WindowActivate && sink_ && !holdActivation_) sink_->NativeFocusIn();
  if (e->type() == QEvent::WindowStateChange && sink_ && isVisible() &&
      windowState().testFlag(Qt::WindowMinimized) &&
      !static_cast<QWindowStateChangeEvent*>(e)->oldState().testFlag(Qt::WindowMinimized)) {
    // Told once Qt is done with the change: the form hides the window in answer.
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (sink_) sink_->NativeMinimized();
        },
        Qt::QueuedConnection);
  }
  return QWidget::event(e);
}

void FormWidget::paintEvent(QPaintEvent*) {
  if (!sink_) return;
  QPainter painter(this);
  QtCanvas canvas(painter);
  sink_->NativePaint(canvas);
}

void FormWidget::mousePressEvent(QMouseEvent* e) {
  if (auto b = ToButton(e->button()); b && sink_) sink_->NativeMouseDown(*b, ToPoint(this, e));
}

void FormWidget::mouseReleaseEvent(QMouseEvent* e) {
  if (auto b = ToButton(e->button()); b && sink_) sink_->NativeMouseUp(*b, ToPoint(this, e));
}

void FormWidget::mouseDoubleClickEvent(QMouseEvent* e) {
  if (auto b = ToButton(e->button()); b && sink_) sink_->NativeDoubleClick(*b, ToPoint(this, e));
}

void FormWidget::keyPressEvent(QKeyEvent* e) {
  if (!sink_) return QWidget::keyPressEvent(e);
  // The window system's close key, where the window manager leaves it to the window (one that
  // honours "no close button" may).
  if (e->key() == Qt::Key_F4 && e->modifiers() == Qt::AltModifier)
    return sink_->NativeCloseRequest();
  if (e->key() != Qt::Key_Menu) return QWidget::keyPressEvent(e);
  const Qt::KeyboardModifiers m = e->modifiers();
  sink_->NativeContextKey(forms::TShiftState{
      m.testFlag(Qt::ShiftModifier), m.testFlag(Qt::ControlModifier), m.testFlag(Qt::AltModifier)});
}

// Qt sends this on the right button's press; the form opens its menu on the release itself.
void FormWidget::contextMenuEvent(QContextMenuEvent* e) {
  e->accept();
}

void FormWidget::closeEvent(QCloseEvent* e) {
  // What a close means is the form's business; Qt never closes the window by itself.
  e->ignore();
  if (sink_) sink_->NativeCloseRequest();
}

QtWindow::QtWindow(QtBackend& backend, forms::WindowSink& sink)
    : backend_(backend),
      widget_(new FormWidget(sink)),
      managerWatch_(x11::WatchSelection("WM_S", [this](x11::WindowId) {
        // Not from inside Qt's event dispatch: it may map the window.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, alive = std::weak_ptr<bool>(alive_)] {
              if (alive.lock()) MapAgainIfLost();
            },
            Qt::QueuedConnection);
      })) {}

QtWindow::~QtWindow() {
  *alive_ = false;
  widget_->Detach();
  widget_->hide();
  if (widget_->InEvent()) {
    widget_->deleteLater();
  } else {
    delete widget_;
  }
}

void QtWindow::SetCaption(std::string_view caption) {
  widget_->setWindowTitle(FromUtf8(caption));
}

void QtWindow::SetClientSize(forms::Size size) {
  widget_->setFixedSize(std::max(1, size.width), std::max(1, size.height));
}

void QtWindow::SetFrame(forms::WindowFrame frame) {
  frame_ = frame;
  if (widget_->testAttribute(Qt::WA_WState_Created)) {
    // Changing Qt's flags now would make a new X window and lose its hints.
    if (x11::Available()) x11::SetMotifHints(widget_->winId(), frame.captionButtons);
  } else {
    widget_->setWindowFlags(frame.captionButtons ? kButtonsFrame : kBareFrame);
  }
}

void QtWindow::SetStayOnTop(bool onTop) {
  onTop_ = onTop;
  // While unmapped it waits for the next map (see MapAt).
  if (widget_->isVisible() && x11::Available())
    x11::RequestState(widget_->winId(), onTop, x11::kAbove);
}

void QtWindow::SetSkipTaskbar(bool skip) {
  skipTaskbar_ = skip;
  backend_.NoteSkipTaskbar(skip);
  if (!widget_->testAttribute(Qt::WA_WState_Created) || !x11::Available()) return;
  const x11::WindowId id = widget_->winId();
  constexpr unsigned states = x11::kSkipTaskbar | x11::kSkipPager;
  if (widget_->isVisible()) {
    x11::RequestState(id, skip, states);
  } else {
    x11::SetStateProperty(id, skip ? states : 0, skip ? 0 : states);
  }
}

void QtWindow::SetTooltip(std::string_view text) {
  widget_->setToolTip(FromUtf8(text));
}

void QtWindow::Realize() {
  Prepare();
}

x11::WindowId QtWindow::Prepare() {
  if (!x11::Available()) return 0;
  const bool fresh = !widget_->testAttribute(Qt::WA_WState_Created);
  const x11::WindowId id = widget_->winId();
  // The class is what the desktop entry's StartupWMClass names.
  if (fresh) x11::SetWmClass(id, "blatherby", blr::kAppId);
  x11::SetMotifHints(id, frame_.captionButtons);
  if (fresh) {
    // Asked at once, the frame being known from what is set by now; the icon's large property is
    // written while the window manager answers.
    extentsRequested_ = x11::RequestFrameExtents(id);
    SetWindowIcon(id);
  }
  return id;
}

std::optional<x11::Extents> QtWindow::Extents(bool ask) {
  const x11::WindowId id = Prepare();
  if (!id) return std::nullopt;
  // Asked once, as the window was made: a manager that does not answer is not waited for again.
  const bool first = ask && !askedExtents_;
  askedExtents_ = askedExtents_ || ask;
  if (auto e =
          first && extentsRequested_ ? x11::AwaitFrameExtents(id) : x11::FrameExtents(id, false))
    extents_ = e;
  return extents_;
}

x11::Extents QtWindow::LogicalExtents() {
  // The window manager gives the frame in device pixels; the layer works in Qt's logical ones.
  const x11::Extents e = Extents(true).value_or(x11::Extents{});
  const qreal ratio = widget_->devicePixelRatioF();
  if (ratio == 1.0) return e;
  auto logical = [ratio](int device) { return static_cast<int>(std::lround(device / ratio)); };
  return x11::Extents{logical(e.left), logical(e.right), logical(e.top), logical(e.bottom)};
}

forms::Size QtWindow::OuterSize() {
  const QSize client = widget_->size();
  const x11::Extents e = LogicalExtents();
  return forms::Size{client.width() + e.left + e.right, client.height() + e.top + e.bottom};
}

void QtWindow::ShowAt(forms::Point outerTopLeft) {
  // Qt places the client at the point once the X window exists, so the frame is added here.
  if (Extents(true)) {
    const x11::Extents e = LogicalExtents();
    MapAt(QPoint(outerTopLeft.x + e.left, outerTopLeft.y + e.top));
    return;
  }
  // A window manager that tells its frame only as it maps the window (kwin) was taken to have
  // none: the frame then goes around the client, keeping the centre the layer chose.
  MapAt(QPoint(outerTopLeft.x, outerTopLeft.y), true);
}

void QtWindow::Show() {
  MapAt(lastClientPos_.value_or(widget_->geometry().topLeft()));
}

void QtWindow::Hide() {
  if (!widget_->isVisible()) return;
  lastClientPos_ = widget_->geometry().topLeft();
  widget_->hide();
}

void QtWindow::MapAt(QPoint client, bool keepCentre) {
  const x11::WindowId id = Prepare();
  constexpr unsigned skipStates = x11::kSkipTaskbar | x11::kSkipPager;
  if (id) {
    if (everMapped_) x11::WaitUntilWithdrawn(id);
    // Qt adds its own states to the property on map and keeps the ones found there. ABOVE is
    // never among them: a window mapped with it could not drop it later in icewm.
    x11::SetStateProperty(id, skipTaskbar_ ? skipStates : 0,
                          (skipTaskbar_ ? 0 : skipStates) | x11::kAbove);
  }
  widget_->setGeometry(QRect(client, widget_->size()));
  // A window the window manager minimized and the form hid must not map minimized again.
  if (widget_->windowState().testFlag(Qt::WindowMinimized))
    widget_->setWindowState(widget_->windowState() & ~Qt::WindowMinimized);
  if (id && keepCentre) {
    // Qt writes the size hints as it maps: the window manager, held off meanwhile, reads them
    // with the gravity added.
    x11::ServerGrab grab;
    widget_->show();
    x11::SetGravity(id, x11::Gravity::kCentreGravity);
  } else {
    widget_->show();
  }
  // Also asked of the manager once mapped: one still cleaning up after the last unmap may have
  // dropped the property.
  if (id) {
    x11::RequestState(id, true, (skipTaskbar_ ? skipStates : 0) | (onTop_ ? x11::kAbove : 0));
  }
  everMapped_ = true;
  widget_->raise();
  widget_->activateWindow();
  WaitUntilExposed();
  // Placed: Qt's gravity again, or the window manager would move the client back by the frame's
  // half when it lets the window go (Minimize), and show it there the next time.
  if (id && keepCentre && widget_->testAttribute(Qt::WA_Mapped))
    x11::SetGravity(id, x11::Gravity::kStaticGravity);
}

void QtWindow::MapAgainIfLost() {
  const auto id = static_cast<x11::WindowId>(widget_->internalWinId());
  if (id && widget_->isVisible() && x11::Unmapped(id)) {
    x11::Map(id);
  }
}

void QtWindow::WaitUntilExposed() {
  // Qt drops a repaint of a window that is not exposed yet, and the caller may next block in a
  // clip for seconds: the first picture must be on the screen by then. Only the window system's
  // own events are handled meanwhile; input, timers and the signal pipe wait.
  constexpr auto flags = QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers |
                         QEventLoop::X11ExcludeTimers;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  const std::shared_ptr<bool> alive = alive_;
  widget_->HoldActivation(true);
  struct Release {
    FormWidget* w;
    const std::shared_ptr<bool>& alive;
    ~Release() {
      if (*alive) w->HoldActivation(false);
    }
  } release{widget_, alive};
  while (!widget_->testAttribute(Qt::WA_Mapped) && widget_->isVisible()) {
    QCoreApplication::processEvents(flags);
    // The activation it may deliver runs the form's handlers, which may free the form.
    if (!*alive) return;
    if (widget_->testAttribute(Qt::WA_Mapped) || std::chrono::steady_clock::now() >= deadline) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void QtWindow::Raise() {
  if (!widget_->isVisible()) return;
  widget_->raise();
  widget_->activateWindow();
}

void QtWindow::RepaintNow() {
  if (!widget_->isVisible()) return;
  widget_->repaint();
  // A clip may hold the thread next: the server keeps showing the picture whatever happens to the
  // window meanwhile.
  if (const auto id = static_cast<x11::WindowId>(widget_->internalWinId());
      id && x11::Available()) {
    const qreal ratio = widget_->devicePixelRatioF();
    QImage picture(widget_->size() * ratio, QImage::Format_RGB32);
    picture.setDevicePixelRatio(ratio);
    widget_->render(&picture);
    x11::SetBackground(id, picture);
  }
  x11::Sync();
}

forms::Point QtWindow::ClientToScreen(forms::Point client) {
  const QPoint p = widget_->mapToGlobal(QPoint(client.x, client.y));
  return forms::Point{p.x(), p.y()};
}

}  // namespace blrqt
