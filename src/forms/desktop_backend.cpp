/*
 * Keeps the wake-up deadline in absolute steady-clock time and turns it into a native one-shot
 * delay, arming again when the timer fires early, and holds a session end until an application
 * sink is set.
 */
#include "forms/desktop_backend.h"

#include <algorithm>
#include <chrono>

namespace forms {

void DesktopBackend::SetAppSink(AppSink* sink) {
  sink_ = sink;
  if (sink_ && sessionEndPending_) {
    sessionEndPending_ = false;
    sink_->NativeSessionEnd();
  }
}

Millis DesktopBackend::Now() {
  return std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now().time_since_epoch());
}

void DesktopBackend::SetWakeup(std::optional<Millis> at) {
  wakeupAt_ = at;
  if (!at) return ArmWakeupTimer(std::nullopt);
  // A deadline already past arms with zero delay rather than a negative one.
  ArmWakeupTimer(std::max(Millis{0}, *at - Now()));
}

void DesktopBackend::WakeupTimerFired() {
  if (wakeupAt_ && Now() < *wakeupAt_) return SetWakeup(wakeupAt_);
  wakeupAt_.reset();
  ArmWakeupTimer(std::nullopt);
  if (sink_) sink_->NativeWakeup();
}

std::uint32_t DesktopBackend::MillisecondsSinceMidnightUtc() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  // Taking the epoch count modulo a day's 86,400,000 ms leaves the time of day in UTC.
  return static_cast<std::uint32_t>(ms % 86'400'000);
}

bool DesktopBackend::EndSession() {
  if (!sink_) {
    sessionEndPending_ = true;
    return false;
  }
  sink_->NativeSessionEnd();
  return true;
}

}  // namespace forms
