// The product's audio output: plays a clip on the desktop's PulseAudio server and returns when its
// last sample has been played. The connection and the stream exist only while a clip plays, and
// every wait is bounded, so a missing, dead or hung server costs at most about a second.
#pragma once

#include <chrono>
#include <cstddef>
#include <span>

#include "pulse/outcome.h"
#include "sound/audio_out.h"

namespace pulse {

class PulseAudioOut : public snd::AudioOut {
 public:
  struct Options {
    // The stream's target latency: small, so that a clip is heard at once.
    std::chrono::milliseconds targetLatency{50};
    // The longest the server may stay silent (no reply at all) before the clip is given up: a
    // stopped or hung server.
    std::chrono::milliseconds silenceLimit{1000};
    // What may pass beyond the clip's own length before it is given up although the server still
    // answers (a sink that renders far ahead, a corked stream).
    std::chrono::milliseconds overrun{3000};
  };

  PulseAudioOut() = default;
  explicit PulseAudioOut(const Options& options) : options_(options) {}

  bool Play(const snd::PcmFormat& format, std::span<const std::byte> samples) override;
  // As Play, saying whether a server was there at all.
  Attempt Try(const snd::PcmFormat& format, std::span<const std::byte> samples);

 private:
  Options options_;
};

}  // namespace pulse
