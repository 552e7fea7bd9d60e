// Remembers that the sound server stopped answering or playing, so that the clips after it are
// not held up by it too: they are skipped until the server is due to be tried again, a delay
// that doubles with each try that finds it stuck still.
#pragma once

#include <chrono>

namespace pulse {

class StallMemory {
 public:
  using Clock = std::chrono::steady_clock;

  struct Options {
    // How long after it was found stuck the server is tried again: soon, so that a clip plays
    // shortly after a debugger or a suspended session lets the server go on.
    std::chrono::milliseconds firstRetry{2000};
    // The longest gap between tries: a try that finds it stuck still costs a clip its wait.
    std::chrono::milliseconds longestRetry{16000};
  };

  StallMemory() = default;
  explicit StallMemory(const Options& options) : options_(options) {}

  // Whether a clip at `now` goes without trying the server (it is known to be stuck).
  bool Skips(Clock::time_point now) const { return stuck_ && now < retryAt_; }
  // A try at `now` found the server stuck.
  void Stuck(Clock::time_point now);
  // A try found the server answering, or gone: the next clip tries it.
  void Clear() { stuck_ = false; }

 private:
  Options options_;
  bool stuck_ = false;
  Clock::duration delay_{};
  Clock::time_point retryAt_;
};

}  // namespace pulse
