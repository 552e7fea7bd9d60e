#include "sound/audio_out.h"

#include <atomic>
#include <cstdint>

namespace snd {

namespace {
// Atomic so that a test or the Qt side may set it from another thread than the player's.
std::atomic<AudioOut*> g_out{nullptr};
// Lock-free, so a signal handler may set it.
std::atomic<bool> g_interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);
}  // namespace

void InterruptPlayback() {
  g_interrupted.store(true);
}

bool PlaybackInterrupted() {
  return g_interrupted.load();
}

void SetAudioOut(AudioOut* out) {
  g_out.store(out);
}

AudioOut* CurrentAudioOut() {
  return g_out.load();
}

std::chrono::microseconds FramesDuration(std::size_t frames, int sampleRate) {
  if (sampleRate <= 0) return std::chrono::microseconds{0};
  // Whole seconds and the remainder apart, so that no product can overflow.
  const auto rate = static_cast<std::uint64_t>(sampleRate);
  const std::uint64_t seconds = frames / rate;
  const std::uint64_t rest = frames % rate;  // < 2^31, so rest * 10^6 < 2^51
  const std::uint64_t us = seconds * 1'000'000u + (rest * 1'000'000u + rate - 1) / rate;
  return std::chrono::microseconds{static_cast<std::int64_t>(us)};
}

}  // namespace snd
