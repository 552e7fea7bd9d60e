// What every backend on a real desktop keeps the same, whatever its toolkit: the steady clock and
// its one wake-up, never delivered early; a session end that comes before the application is
// listening, held until it is; the one generator; timers that cannot run out. A backend derives
// from it and adds only its native calls.
#pragma once

#include <cstdint>
#include <optional>

#include "forms/backend.h"
#include "forms/random.h"

namespace forms {

class DesktopBackend : public Backend {
 public:
  void SetAppSink(AppSink* sink) final;
  Millis Now() final;
  void SetWakeup(std::optional<Millis> at) final;
  bool ReserveTimer() override { return true; }
  void ReleaseTimer() override {}
  std::uint32_t MillisecondsSinceMidnightUtc() final;
  void Randomize(std::uint32_t seed) final { random_.Seed(seed); }
  int Random(int range) final { return random_.Draw(range); }

 protected:
  // Starts the native one-shot timer to fire after the delay (never negative), replacing one
  // that runs; nullopt stops it.
  virtual void ArmWakeupTimer(std::optional<Millis> delay) = 0;
  // The native timer fired. A timer of coarser grain than the clock may fire early: it is then
  // armed again for the rest, and the application hears only of the wake-up it asked for.
  void WakeupTimerFired();
  // Tells the application the session ends, or holds it until the application sets its sink.
  // False when it was held: the application is not running yet, so there is nothing to end.
  bool EndSession();

 private:
  AppSink* sink_ = nullptr;
  std::optional<Millis> wakeupAt_;
  bool sessionEndPending_ = false;
  Generator random_;
};

}  // namespace forms
