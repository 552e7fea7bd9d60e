// The Windows program's entry: the Win32 backend and the program itself. The command line is
// not read.
#include "app/Rumbold.h"
#include "win32/win32_backend.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  blrwin::Win32Backend backend(instance);
  return app::RunProgram(backend);
}
