#include "app/Rumbold.h"

#include "app/about.h"
#include "app/main.h"

namespace app {

void StartProgram(forms::TApplication& application) {
  application.Initialize();
  // No taskbar button and no Alt+Tab entry, before any window of the program shows.
  const forms::HWND handle = application.Handle();
  forms::SetWindowLongA(
      handle, forms::GWL_EXSTYLE,
      forms::GetWindowLongA(handle, forms::GWL_EXSTYLE) | forms::WS_EX_TOOLWINDOW);
  // The main window shows itself inside its construction, and its first clip plays there.
  application.CreateForm(Form1);
  application.CreateForm(Form2);
}

int RunProgram(forms::Backend& backend) {
  forms::TApplication application(backend);
  StartProgram(application);
  application.Run();
  return 0;
}

}  // namespace app
