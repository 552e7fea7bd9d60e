// The forms layer's Backend on Qt 6 Widgets: windows, tray icon, popup menus, the clock with its
// one wake-up, the event loop, message boxes, and the session's end (signals, session manager).
#pragma once

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <memory>

#include "forms/desktop_backend.h"

namespace blrqt {

// Settings that must be in the environment before QApplication is made: the xcb platform when an
// X display is there (keep-above and skip-taskbar need it), one device pixel per pixel, and the
// program's name in WM_CLASS.
void PrepareEnvironment();

// The program's QApplication. Before it delivers any event it ends the session if a signal came,
// so that the end comes before input queued up meanwhile. Qt closes every open menu when the
// application loses the focus; on X11 an open menu holds the pointer and the keyboard, so such a
// loss is stale news: the focus-out of a window hidden just before (Minimize), which Qt reports
// some time later and which would close the tray's menu the moment a quick right press opened it.
// A click elsewhere still closes the menu through its grab.
class QtApplication final : public QApplication {
 public:
  QtApplication(int& argc, char** argv) : QApplication(argc, argv) {}
  bool notify(QObject* receiver, QEvent* event) override;
};

class QtBackend final : public forms::DesktopBackend {
 public:
  // Needs the QApplication; installs the handlers of SIGTERM, SIGINT and SIGHUP, which also run
  // onSessionSignal (async-signal-safe) at once, before the event loop hears of the signal.
  explicit QtBackend(void (*onSessionSignal)() = nullptr);
  ~QtBackend() override;

  std::unique_ptr<forms::NativeWindow> CreateWindow(forms::WindowSink& sink) override;
  std::unique_ptr<forms::NativeTray> CreateTray(forms::TraySink& sink) override;
  forms::TMenuItem* PopupMenu(const forms::TMenuItem& root, forms::Point screen,
                              forms::TPopupAlignment alignment) override;
  void ReleaseKeyboardFocus() override;
  forms::Size ScreenSize() override;
  forms::Point CursorPos() override;
  forms::Size TextExtent(const forms::TFont& font, std::string_view text) override;
  void ShowMessage(std::string_view caption, std::string_view text) override;
  void ProcessEventsUntil(const std::function<bool()>& done) override;

  // A window of the program wants no taskbar entry; message boxes follow it.
  void NoteSkipTaskbar(bool skip) { skipTaskbar_ = skip; }
  // Ends the session if a signal came that was not acted on yet: from the signal pipe, and from
  // QtApplication before it delivers any event.
  void TakeSessionSignal();

 private:
  void ArmWakeupTimer(std::optional<forms::Millis> delay) override;
  void SessionEnd();

  QTimer wakeup_;
  std::unique_ptr<QSocketNotifier> signals_;
  bool skipTaskbar_ = false;
};

}  // namespace blrqt
