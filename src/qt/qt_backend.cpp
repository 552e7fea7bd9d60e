#include "qt/qt_backend.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QFontMetrics>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QSessionManager>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <map>
#include <string_view>

#include "forms/forms.h"
#include "qt/app_icon.h"
#include "qt/qt_canvas.h"
#include "qt/qt_menu.h"
#include "qt/qt_text.h"
#include "qt/qt_tray.h"
#include "qt/qt_window.h"
#include "qt/x11_buttons.h"
#include "qt/x11_focus.h"
#include "qt/x11_hints.h"

namespace blrqt {
namespace {

constexpr int kSessionSignals[] = {SIGTERM, SIGINT, SIGHUP};
int g_signalPipe[2] = {-1, -1};
// A session signal came and was not acted on yet; set in the handler, so lock-free.
std::atomic<bool> g_signalled{false};
static_assert(std::atomic<bool>::is_always_lock_free);
// The backend that owns the handlers.
QtBackend* g_signalOwner = nullptr;
// Run in the handler itself, so async-signal-safe.
std::atomic<void (*)()> g_onSignal{nullptr};

extern "C" void OnSessionSignal(int signo) {
  const int saved = errno;
  if (auto hook = g_onSignal.load()) hook();
  g_signalled.store(true);
  const auto byte = static_cast<unsigned char>(signo);
  [[maybe_unused]] const auto written = write(g_signalPipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

void PrepareEnvironment() {
  const char* display = std::getenv("DISPLAY");
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const bool waylandOrUnset =
      !platform || !*platform || std::string_view(platform).starts_with("wayland");
  if (display && *display && waylandOrUnset) setenv("QT_QPA_PLATFORM", "xcb", 1);
  // Every X window of the program (menus, tray icon, message boxes too) carries this instance
  // name in WM_CLASS, whatever the executable is called.
  setenv("RESOURCE_NAME", "blatherby", 1);
  // The desktop's scale (Xft.dpi, QT_SCALE_FACTOR, QT_SCREEN_SCALE_FACTORS) is followed as Qt
  // follows it, rounded to a whole factor: a picture's pixel is then always a square block of
  // device pixels, sharp at 150 % as at 200 %.
  QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);
}

QtBackend::QtBackend(void (*onSessionSignal)()) {
  x11::TrackButtons();
  wakeup_.setSingleShot(true);
  wakeup_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&wakeup_, &QTimer::timeout, [this] { WakeupTimerFired(); });

  if (g_signalPipe[0] < 0 && pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
    signals_ = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(signals_.get(), &QSocketNotifier::activated, [this] {
      unsigned char buffer[16];
      while (read(g_signalPipe[0], buffer, sizeof buffer) > 0) {
      }
      TakeSessionSignal();
    });
    g_signalOwner = this;
    g_onSignal.store(onSessionSignal);
    struct sigaction action {};
    action.sa_handler = OnSessionSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : kSessionSignals) sigaction(s, &action, nullptr);
  }
  QObject::connect(qApp, &QGuiApplication::commitDataRequest,
                   [this](QSessionManager&) { SessionEnd(); });
}

QtBackend::~QtBackend() {
  if (!signals_) return;
  g_signalOwner = nullptr;
  for (int s : kSessionSignals) std::signal(s, SIG_DFL);
  g_onSignal.store(nullptr);
  signals_.reset();
  close(g_signalPipe[0]);
  close(g_signalPipe[1]);
  g_signalPipe[0] = g_signalPipe[1] = -1;
}

void QtBackend::TakeSessionSignal() {
  if (g_signalled.exchange(false)) SessionEnd();
}

void QtBackend::SessionEnd() {
  if (!EndSession()) return;
  // Nested loops of Qt's own (an open menu, a message box) end here, so the layer's loop sees it.
  for (int i = 0; i < 8; ++i) {
    QWidget* popup = QApplication::activePopupWidget();
    if (!popup) break;
    popup->close();
  }
  if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
}

std::unique_ptr<forms::NativeWindow> QtBackend::CreateWindow(forms::WindowSink& sink) {
  return std::make_unique<QtWindow>(*this, sink);
}

std::unique_ptr<forms::NativeTray> QtBackend::CreateTray(forms::TraySink& sink) {
  // Without a tray host now, the icon goes in once one appears, and the layer hears of it.
  return std::make_unique<QtTray>(sink);
}

bool QtApplication::notify(QObject* receiver, QEvent* event) {
  // A signal ends the session before whatever was queued behind it is handled: input that waited
  // in a clip then finds the program ending, and opens no menu it would stay in.
  if (g_signalled.load() && g_signalOwner) g_signalOwner->TakeSessionSignal();
  if (event->type() == QEvent::ApplicationDeactivate && QApplication::activePopupWidget())
    return QGuiApplication::notify(receiver, event);
  return QApplication::notify(receiver, event);
}

namespace {
// While a menu is open, Qt keeps the widgets' active window as it was, and nothing brings it up to
// date when the menu closes: a window of ours that lost the focus meanwhile would stay active, and
// the desktop's next focus-in on it would pass unseen.
void FollowFocusAfterMenu() {
  QWidget* active = QApplication::activeWindow();
  const QWindow* focus = QGuiApplication::focusWindow();
  if (!active || active->windowHandle() == focus) return;
  QWidget* now = nullptr;
  if (focus) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->windowHandle() == focus) now = w;
    }
  }
  QT_WARNING_PUSH
  QT_WARNING_DISABLE_DEPRECATED
  QApplication::setActiveWindow(now);
  QT_WARNING_POP
}
}  // namespace

forms::TMenuItem* QtBackend::PopupMenu(const forms::TMenuItem& root, forms::Point screen,
                                       forms::TPopupAlignment alignment) {
  QMenu menu;
  menu.setToolTipsVisible(false);
  const std::map<QAction*, forms::TMenuItem*> leaves = FillMenu(menu, root);
  if (menu.isEmpty()) return nullptr;
  const QPoint at = MenuOrigin(QPoint(screen.x, screen.y), menu.sizeHint().width(), alignment);
  QAction* chosen = menu.exec(at);
  FollowFocusAfterMenu();
  const auto it = leaves.find(chosen);
  return it == leaves.end() ? nullptr : it->second;
}

void QtBackend::ReleaseKeyboardFocus() {
  // Only a window of ours that Qt sees active has the X focus to give up.
  if (QApplication::activeWindow()) x11::DropInputFocus();
}

forms::Size QtBackend::ScreenSize() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return {};
  const QSize s = screen->geometry().size();
  return forms::Size{s.width(), s.height()};
}

forms::Point QtBackend::CursorPos() {
  const QPoint p = QCursor::pos();
  return forms::Point{p.x(), p.y()};
}

forms::Size QtBackend::TextExtent(const forms::TFont& font, std::string_view text) {
  const QFontMetrics metrics(ToQFont(font));
  const QString s = FromUtf8(text);
  // Slanted faces reach past their advance; the box holds the whole last glyph.
  const int width = std::max(metrics.horizontalAdvance(s), metrics.boundingRect(s).right() + 1);
  return forms::Size{width, metrics.height()};
}

void QtBackend::ShowMessage(std::string_view caption, std::string_view text) {
  QMessageBox box(QMessageBox::Critical, FromUtf8(caption), FromUtf8(text), QMessageBox::Ok);
  if (skipTaskbar_ && x11::Available()) {
    x11::SetStateProperty(box.winId(), x11::kSkipTaskbar | x11::kSkipPager, 0);
  }
  if (x11::Available()) SetWindowIcon(box.winId());
  box.exec();
}

void QtBackend::ArmWakeupTimer(std::optional<forms::Millis> delay) {
  if (!delay) return wakeup_.stop();
  wakeup_.start(static_cast<int>(std::min<forms::Millis::rep>(delay->count(), 0x7FFFFFFF)));
}

void QtBackend::ProcessEventsUntil(const std::function<bool()>& done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

}  // namespace blrqt
