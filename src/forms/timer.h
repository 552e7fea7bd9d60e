// TTimer: a repeating tick on the application's clock, for auto-play.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "forms/backend.h"
#include "forms/component.h"
#include "forms/types.h"

namespace forms {

class TApplication;

// Fires OnTimer every Interval milliseconds. Interval 0 stops it; a new value restarts the count
// from the assignment; the value it already has changes nothing. A tick that fell due while the
// thread was busy comes once, afterwards, and the ticks keep their phase.
class TTimer : public TComponent {
 public:
  TTimer(TApplication& app, std::string name);
  ~TTimer() override;
  std::uint32_t Interval() const { return interval_; }
  void setInterval(std::uint32_t ms);
  bool Enabled() const { return enabled_; }
  void setEnabled(bool enabled);
  const TNotifyEvent& OnTimer() const { return onTimer_; }
  void setOnTimer(TNotifyEvent handler);
  bool Running() const { return due_.has_value(); }
  std::optional<Millis> Due() const { return due_; }

 private:
  friend class TApplication;
  void Update();
  void Stop();
  TApplication& app_;
  std::uint32_t interval_ = 1000;
  bool enabled_ = true;
  TNotifyEvent onTimer_;
  std::optional<Millis> due_;
  bool reserved_ = false;
};

}  // namespace forms
