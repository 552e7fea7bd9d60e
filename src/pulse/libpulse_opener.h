// libpulse opened ahead of the first clip, which then finds it open (pulse/libpulse.h says why the
// program does not link it): on a thread of its own while the program starts, or at once.
#pragma once

#include <thread>

namespace pulse {

// Opens it now, unless it is open already (or known to be missing).
void OpenLibPulseNow();

// Opens it on a thread of its own from its making on; waits for that thread as it goes.
class LibPulseOpener {
 public:
  LibPulseOpener() : thread_([] { OpenLibPulseNow(); }) {}
  ~LibPulseOpener() { thread_.join(); }
  LibPulseOpener(const LibPulseOpener&) = delete;
  LibPulseOpener& operator=(const LibPulseOpener&) = delete;

 private:
  std::thread thread_;
};

}  // namespace pulse
