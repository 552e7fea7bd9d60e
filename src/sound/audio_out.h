// Where the sound player sends decoded PCM. The product plays on the desktop's sound server; the
// tests use a simulated output on a virtual clock.
#pragma once

#include <cstddef>
#include <span>

namespace snd {

struct PcmFormat {
  int channels = 1;     // 1 or 2
  int sampleRate = 0;   // frames per second
  int bitsPerSample = 8;  // 8: unsigned; 16: signed little-endian
  int blockAlign() const { return channels * bitsPerSample / 8; }
};

class AudioOut {
 public:
  virtual ~AudioOut() = default;
  // Plays the samples and returns only after the last one has been heard; false when nothing
  // could be played (no output, the output failed). Every wait is bounded.
  virtual bool Play(const PcmFormat& format, std::span<const std::byte> samples) = 0;
};

// The output PlaySoundA uses; nullptr (the default) plays nothing and returns at once.
void SetAudioOut(AudioOut* out);
AudioOut* CurrentAudioOut();

}  // namespace snd
