// The RIFF WAVE reader: finds the PCM format and the sample bytes of a clip where they lie, without
// copying. Strict about bounds (no size field is trusted past the bytes given), tolerant about
// layout (any chunk order after the header, unknown chunks skipped, missing pad byte, short RIFF
// size).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "sound/audio_out.h"

namespace snd {

enum class WaveError {
  kNone,
  kTruncatedHeader,   // fewer than the 12 bytes of "RIFF" size "WAVE"
  kNotRiff,           // does not start with "RIFF"
  kNotWave,           // a RIFF file of another form than "WAVE"
  kNoFormat,          // no "fmt " chunk
  kTruncatedFormat,   // a "fmt " chunk shorter than 16 bytes, or cut off by the end of the bytes
  kNoData,            // no "data" chunk
  kNotPcm,            // a format tag other than 1 (PCM)
  kBadChannels,       // zero channels, or more than two
  kBadRate,           // a sample rate of zero, or too large for PcmFormat
  kBadBitsPerSample,  // neither 8 nor 16 bits per sample
  kBadBlockAlign,     // block align differs from channels * bits / 8
};

// A short English sentence saying what is wrong; "" for kNone.
const char* Describe(WaveError error);

struct Wave {
  PcmFormat format;
  // The whole frames of the "data" chunk, inside the bytes given to ReadWave: a "data" chunk
  // that claims more than is there is cut to what is there, then to whole frames.
  std::span<const std::byte> samples;
  std::size_t frames = 0;
};

// Either a clip or the reason there is none. Never throws.
struct WaveResult {
  WaveError error = WaveError::kNone;
  Wave wave;  // meaningful only when ok()
  bool ok() const { return error == WaveError::kNone; }
  const char* message() const { return Describe(error); }
};

WaveResult ReadWave(std::span<const std::byte> file);

}  // namespace snd
