// libpulse opened ahead of the first clip (pulse/libpulse.h says why the program does not link
// it), for a caller that times its clips from the call on.
#pragma once

namespace pulse {

// Opens it now, unless it is open already (or known to be missing).
void OpenLibPulseNow();

}  // namespace pulse
