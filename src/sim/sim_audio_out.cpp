/*
 * Records each play handed to the simulated output, with its frame count and length worked out
 * from the PCM format, and finds by address which compiled resource holds the samples.
 */
#include "sim/sim_audio_out.h"

#include <functional>
#include <utility>

namespace sim {

bool SimPlay::Within(std::span<const std::byte> bytes) const {
  // std::less gives a total order even across unrelated arrays, where < would not.
  const std::less<const std::byte*> before;
  // Both ends are compared as addresses, so equal bytes in another resource never match.
  return size <= bytes.size() && !before(data, bytes.data()) &&
         !before(bytes.data() + bytes.size(), data + size);
}

std::optional<res::Resource> SimPlay::Source() const {
  for (const res::Resource& r : res::All()) {
    if (Within(r.bytes)) return r;
  }
  return std::nullopt;
}

SimAudioOut::SimAudioOut(std::function<void(std::chrono::microseconds)> advance)
    : advance_(std::move(advance)) {}

bool SimAudioOut::Play(const snd::PcmFormat& format, std::span<const std::byte> samples) {
  const int align = format.blockAlign();
  SimPlay play;
  play.data = samples.data();
  play.size = samples.size();
  play.format = format;
  // A zero block align gives zero frames instead of a division by zero.
  play.frames = align > 0 ? samples.size() / static_cast<std::size_t>(align) : 0;
  play.duration = snd::FramesDuration(play.frames, format.sampleRate);
  plays.push_back(play);
  if (!result) return false;
  if (advance_) advance_(play.duration);
  return true;
}

}  // namespace sim
