// The Windows program's entry: the Win32 backend and the program itself. The command line is
// not read.
#include "app/Rumbold.h"
#include "win32/win32_backend.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  // A clip plays synchronously, up to 15 s: the window is to stay as it is meanwhile, not be
  // swapped for a frozen copy marked "Not Responding". The end of a session is answered once
  // the clip has played.
  DisableProcessWindowsGhosting();
  blrwin::Win32Backend backend(instance);
  return app::RunProgram(backend);
}
