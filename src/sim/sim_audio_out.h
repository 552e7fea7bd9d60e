// A simulated audio output for tests: a play is recorded and "lasts" by moving a virtual clock on
// by the clip's length, so whole runs of the program finish at once and deterministically.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "resources/resources.h"
#include "sound/audio_out.h"

namespace sim {

struct SimPlay {
  // The sample bytes handed to Play. From PlaySoundA they are the whole frames of the clip's
  // "data" chunk, so they lie inside the resource's bytes: Source() or Within() tell which one.
  const std::byte* data = nullptr;
  std::size_t size = 0;
  snd::PcmFormat format;
  std::size_t frames = 0;                 // size / format.blockAlign()
  std::chrono::microseconds duration{0};  // FramesDuration(frames, rate): what the clock moved

  std::span<const std::byte> samples() const { return {data, size}; }
  // Whether the samples lie inside those bytes (e.g. res::Find("WAVE", name)->bytes).
  bool Within(std::span<const std::byte> bytes) const;
  // The resource whose bytes hold the samples, if any.
  std::optional<res::Resource> Source() const;
};

class SimAudioOut : public snd::AudioOut {
 public:
  // advance moves the virtual clock on; it may be empty when no clock is watched.
  explicit SimAudioOut(std::function<void(std::chrono::microseconds)> advance = {});

  // Records the play; when `result` is true, advances the clock by the clip's length and returns
  // true. When false, it fails at once as a broken output would: recorded, no time passes.
  bool Play(const snd::PcmFormat& format, std::span<const std::byte> samples) override;

  std::vector<SimPlay> plays;
  bool result = true;

 private:
  std::function<void(std::chrono::microseconds)> advance_;
};

}  // namespace sim
