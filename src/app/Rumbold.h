// The program's start-up block: runs the whole program on a backend and returns the exit status.
#pragma once

#include "forms/backend.h"

namespace forms {
class TApplication;
}

namespace app {
// Start-up up to the event loop: the tool-window style, the main window (which shows itself and
// plays the first clip), the about box.
void StartProgram(forms::TApplication& application);
int RunProgram(forms::Backend& backend);
}  // namespace app
