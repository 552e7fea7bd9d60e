// The program's entry: Qt on X11 (through XWayland under Wayland), sound on the desktop's sound
// server, and the program itself. The command line is ignored.
#include <QApplication>

#include "app/Rumbold.h"
#include "qt/pulse_audio_out.h"
#include "qt/qt_backend.h"
#include "sound/audio_out.h"

int main(int argc, char** argv) {
  blrqt::PrepareEnvironment();
  static char fallbackName[] = "blatherby";
  static int qtArgc = 1;
  static char* qtArgv[] = {argc > 0 && argv[0] ? argv[0] : fallbackName, nullptr};
  QApplication application(qtArgc, qtArgv);
  QApplication::setApplicationName(QStringLiteral("blatherby"));
  QGuiApplication::setDesktopFileName(QStringLiteral("blatherby"));
  QApplication::setQuitOnLastWindowClosed(false);

  PulseAudioOut audio;
  snd::SetAudioOut(&audio);
  int status = 0;
  {
    blrqt::QtBackend backend;
    status = app::RunProgram(backend);
  }
  snd::SetAudioOut(nullptr);
  return status;
}
