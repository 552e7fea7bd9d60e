// The program's entry: Qt on X11 (through XWayland under Wayland), sound on the desktop's sound
// server, and the program itself. The command line is ignored.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "app/Rumbold.h"
#include "pulse/pulse_audio_out.h"
#include "qt/qt_backend.h"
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
  // Qt aborts, dumping core, when it cannot reach the display: say so and leave instead.
  if (!EnvNonEmpty("QT_QPA_PLATFORM") && !EnvNonEmpty("WAYLAND_DISPLAY")) {
    std::fputs("blatherby: no display to show the window on (DISPLAY is not set)\n", stderr);
    return 1;
  }
  if (std::string_view(std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "") ==
          "xcb" &&
      !blrqt::x11::CanConnect()) {
    std::fprintf(stderr, "blatherby: cannot open the display %s\n", std::getenv("DISPLAY"));
    return 1;
  }
  static char fallbackName[] = "blatherby";
  static int qtArgc = 1;
  static char* qtArgv[] = {argc > 0 && argv[0] ? argv[0] : fallbackName, nullptr};
  QApplication application(qtArgc, qtArgv);
  QApplication::setApplicationName(QStringLiteral("blatherby"));
  QGuiApplication::setDesktopFileName(QStringLiteral("blatherby"));
  QApplication::setQuitOnLastWindowClosed(false);

  pulse::PulseAudioOut audio;
  snd::SetAudioOut(&audio);
  int status = 0;
  {
    blrqt::QtBackend backend;
    status = app::RunProgram(backend);
  }
  snd::SetAudioOut(nullptr);
  return status;
}
