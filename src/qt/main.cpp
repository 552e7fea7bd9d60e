// The program's entry: Qt on X11 (through XWayland under Wayland), sound on the desktop's sound
// server or else ALSA, and the program itself. The command line is ignored.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "app/Rumbold.h"
#include "app_id.h"
#include "pulse/system_audio_out.h"
#include "qt/qt_backend.h"
#include "qt/qt_text.h"
#include "qt/x11_hints.h"
#include "sound/audio_out.h"

namespace {
// An empty variable counts as unset, as Qt counts it.
bool EnvNonEmpty(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}
}  // namespace

int main(int argc, char** argv) {
  blrqt::PrepareEnvironment();
  // Qt aborts, dumping core, when it cannot reach the display: say so and leave instead. Only X11
  // (XWayland under Wayland) can keep the window on top and out of the taskbar, so a Wayland
  // session without XWayland is no place for it either.
  const std::string_view platform =
      EnvNonEmpty("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "";
  if (platform.empty() || platform.starts_with("wayland")) {
    std::fputs(EnvNonEmpty("WAYLAND_DISPLAY")
                   ? "blatherby: needs an X11 display (XWayland); this Wayland session has none "
                     "(DISPLAY is not set)\n"
                   : "blatherby: no display to show the window on (DISPLAY is not set)\n",
               stderr);
    return 1;
  }
  if (platform == "xcb" && !blrqt::x11::CanConnect()) {
    std::fprintf(stderr, "blatherby: cannot open the display %s\n", std::getenv("DISPLAY"));
    return 1;
  }
  static char fallbackName[] = "blatherby";
  static int qtArgc = 1;
  static char* qtArgv[] = {argc > 0 && argv[0] ? argv[0] : fallbackName, nullptr};
  QApplication application(qtArgc, qtArgv);
  // The class in WM_CLASS of Qt's own windows (menus, message boxes, the tray icon's) and the
  // tray item's id on D-Bus come from the application's name.
  const QString appId = blrqt::FromUtf8(blr::kAppId);
  QApplication::setApplicationName(appId);
  QGuiApplication::setDesktopFileName(appId);
  QApplication::setQuitOnLastWindowClosed(false);

  pulse::SystemAudioOut audio;
  snd::SetAudioOut(&audio);
  int status = 0;
  {
    blrqt::QtBackend backend;
    status = app::RunProgram(backend);
  }
  snd::SetAudioOut(nullptr);
  return status;
}
