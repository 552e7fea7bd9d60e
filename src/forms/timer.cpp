/*
 * Registers each timer with the application for its whole life and turns the interval, enabled
 * flag and handler into a due time. A backend timer reservation is held only while the timer runs.
 * Every change ends with the application recomputing its wake-up.
 */
#include "forms/timer.h"

#include <algorithm>

#include "forms/application.h"

namespace forms {

TTimer::TTimer(TApplication& app, std::string name) : TComponent(std::move(name)), app_(app) {
  app_.timers_.push_back(this);
}

TTimer::~TTimer() {
  Stop();
  std::erase(app_.timers_, this);
  app_.TimerChanged();
}

void TTimer::setInterval(std::uint32_t ms) {
  if (ms == interval_) return;
  interval_ = ms;
  Update();
}

void TTimer::setEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Update();
}

void TTimer::setOnTimer(TNotifyEvent handler) {
  onTimer_ = std::move(handler);
  Update();
}

void TTimer::Stop() {
  due_.reset();
  if (reserved_) app_.backend_.ReleaseTimer();
  reserved_ = false;
}

void TTimer::Update() {
  Stop();
  if (interval_ != 0 && enabled_ && onTimer_) {
    // When no backend timer is free, the timer stays stopped, the wake-up is recomputed and
    // EOutOfResources is thrown.
    if (!app_.backend_.ReserveTimer()) {
      app_.TimerChanged();
      throw EOutOfResources("Not enough timers available");
    }
    reserved_ = true;
    due_ = app_.backend_.Now() + Millis(interval_);
  }
  app_.TimerChanged();
}

}  // namespace forms
