// The program's start-up block: runs the whole program on a backend and returns the exit status.
#pragma once

#include "forms/backend.h"

namespace app {
int RunProgram(forms::Backend& backend);
}
