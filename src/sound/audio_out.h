// Where the sound player sends decoded PCM. The product plays on the desktop's sound server; the
// tests use a simulated output on a virtual clock.
#pragma once

#include <chrono>
#include <cstddef>
#include <span>

namespace snd {

struct PcmFormat {
  int channels = 1;       // 1 or 2
  int sampleRate = 0;     // frames per second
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

// The process is ending (a session-end signal): a clip that plays stops at once and no other
// starts. Safe to call from a signal handler.
void InterruptPlayback();
bool PlaybackInterrupted();

// How long that many frames last at that rate, rounded up to the next microsecond: a blocking
// play that waits this long has waited for the end of the last sample. Zero for a rate <= 0.
std::chrono::microseconds FramesDuration(std::size_t frames, int sampleRate);

}  // namespace snd
