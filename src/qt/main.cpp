// The program's entry: Qt on X11 (through XWayland under Wayland), sound on the desktop's sound
// server or else ALSA, and the program itself. The command line is ignored but for --help and
// --version, which need no display.
#include <malloc.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "app/Rumbold.h"
#include "app_id.h"
#include "pulse/system_audio_out.h"
#include "qt/qt_backend.h"
#include "qt/qt_text.h"
#include "qt/x11_connection.h"
#include "sound/audio_out.h"

namespace {
// An empty variable counts as unset, as Qt counts it.
bool EnvNonEmpty(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

constexpr std::string_view kHelp =
    "Usage: blatherby [--help | --version]\n"
    "A small desktop sound toy: a tiny window on top of the others shows a cast member and plays\n"
    "their lines, from its menu (right-click the window or the tray icon), on a double-click on\n"
    "the picture, and on a timer.\n"
    "\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n"
    "\n"
    "Any other argument is ignored.\n";

// The first of --help and --version on the line answers; nothing else on it counts.
bool AnsweredCommandLine(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i] ? argv[i] : "";
    if (arg == "--help") {
      std::fwrite(kHelp.data(), 1, kHelp.size(), stdout);
      return true;
    }
    if (arg == "--version") {
      std::printf("blatherby %s\n", BLATHERBY_VERSION);
      return true;
    }
  }
  return false;
}
}  // namespace

int main(int argc, char** argv) {
  if (AnsweredCommandLine(argc, argv)) return std::fflush(stdout) == 0 ? 0 : 1;
  // Start-up's large buffers (a window's icon property, images) go back to the system as they
  // are freed. glibc would raise this bound past the first of them and keep the later ones in
  // the heap, which a program that then sits idle holds for good.
  mallopt(M_MMAP_THRESHOLD, 64 * 1024);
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
  blrqt::QtApplication application(qtArgc, qtArgv);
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
    // A signal cuts a clip at once: the program is ending and must not play on for seconds.
    blrqt::QtBackend backend(&snd::InterruptPlayback);
    status = app::RunProgram(backend);
  }
  snd::SetAudioOut(nullptr);
  return status;
}
