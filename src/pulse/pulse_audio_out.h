// The audio output on a PulseAudio-compatible server (PulseAudio, PipeWire's pulse service):
// plays a clip there and returns when its last sample has been played. The connection and the
// stream exist only while a clip plays, and every wait is bounded, so a missing, dead, hung or
// stalled server costs at most about a second; one found stuck is not waited for again until it
// is due to be tried again.
#pragma once

#include <chrono>
#include <cstddef>
#include <span>

#include "pulse/outcome.h"
#include "pulse/stall_memory.h"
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
    // The longest the server may answer and take no samples (beyond what its sink holds) before
    // the clip is given up: a server whose graph is paused, a suspended sink.
    std::chrono::milliseconds stallLimit{1000};
    // What may pass beyond the clip's own length before it is given up although the server still
    // answers and plays (a sink that renders far ahead, or slowly).
    std::chrono::milliseconds overrun{3000};
    // When a server found stuck is tried again.
    StallMemory::Options retry;
  };

  PulseAudioOut() = default;
  explicit PulseAudioOut(const Options& options) : options_(options), stalls_(options.retry) {}

  bool Play(const snd::PcmFormat& format, std::span<const std::byte> samples) override;
  // As Play, saying whether a server was there at all, and whether it is stuck (then the clips
  // until it is due to be tried again return kStuck at once).
  Attempt Try(const snd::PcmFormat& format, std::span<const std::byte> samples);

 private:
  Options options_;
  StallMemory stalls_;
};

}  // namespace pulse
