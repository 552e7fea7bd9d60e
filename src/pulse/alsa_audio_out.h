// The audio output for a machine with no sound server: ALSA's default device, opened for the clip
// and closed before Play returns, which is after the device has played the last sample. Every
// wait is bounded: a device that is busy is not waited for, one that stops taking samples is
// given up.
#pragma once

#include <chrono>
#include <cstddef>
#include <span>

#include "pulse/outcome.h"
#include "sound/audio_out.h"

namespace pulse {

class AlsaAudioOut : public snd::AudioOut {
 public:
  struct Options {
    // How much the device holds ahead of what it plays: small, so that a clip is heard at once.
    std::chrono::milliseconds latency{50};
    // The longest the device may take no samples before the clip is given up.
    std::chrono::milliseconds stallLimit{1000};
    // What may pass beyond the clip's own length before it is given up.
    std::chrono::milliseconds overrun{3000};
  };

  AlsaAudioOut() = default;
  explicit AlsaAudioOut(const Options& options) : options_(options) {}

  bool Play(const snd::PcmFormat& format, std::span<const std::byte> samples) override;
  // As Play, saying whether the device could be opened at all.
  Attempt Try(const snd::PcmFormat& format, std::span<const std::byte> samples);

 private:
  Options options_;
};

}  // namespace pulse
