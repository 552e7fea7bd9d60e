// PlaySoundA, the program's one way to play a clip: a WAVE resource, synchronously, to its last
// sample.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

using DWORD = std::uint32_t;
using HMODULE = void*;
inline constexpr DWORD SND_RESOURCE = 0x00040004;

// Finds the "WAVE" resource of that name (case ignored) and plays it to its last sample. A name
// with no resource plays the default alert sound instead and returns false. Flags other than
// SND_RESOURCE alone are refused with false. Returns whether the clip played.
bool PlaySoundA(const char* name, HMODULE module, DWORD flags);

namespace snd {
// Plays a whole RIFF WAVE file held in memory, where it lies, through CurrentAudioOut(). False when
// there is no output, the file does not parse or the output fails; true for a clip of no frames.
bool PlayWaveFile(std::span<const std::byte> file);
}  // namespace snd
