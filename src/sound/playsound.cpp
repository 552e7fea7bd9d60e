/*
 * Both entry points parse a RIFF WAVE held in memory with ReadWave and pass its whole frames to
 * the output set by SetAudioOut, so nothing plays until one is set. PlaySoundA adds the flag
 * check, the interrupt flag, the resource lookup and the alert fallback.
 */
#include "sound/playsound.h"

#include <optional>
#include <span>

#include "resources/resources.h"
#include "sound/audio_out.h"
#include "sound/wave.h"

namespace snd {
namespace {

bool PlayWaveOn(AudioOut& out, std::span<const std::byte> file) {
  const WaveResult read = ReadWave(file);
  if (!read.ok()) return false;
  if (read.wave.frames == 0) return true;  // nothing to hear: done without opening the device
  return out.Play(read.wave.format, read.wave.samples);
}

}  // namespace

bool PlayWaveFile(std::span<const std::byte> file) {
  AudioOut* out = CurrentAudioOut();
  return out != nullptr && PlayWaveOn(*out, file);
}

}  // namespace snd

bool PlaySoundA(const char* name, HMODULE /*module: the executable's resources only*/,
                DWORD flags) {
  if (flags != SND_RESOURCE || snd::PlaybackInterrupted()) return false;
  snd::AudioOut* out = snd::CurrentAudioOut();
  if (out == nullptr) return false;

  const std::optional<res::Resource> clip =
      name != nullptr ? res::Find("WAVE", name) : std::nullopt;
  if (clip) return snd::PlayWaveOn(*out, clip->bytes);

  // The alert clip's own result is dropped: the call still returns false because the named clip
  // was not found.
  if (const std::optional<res::Resource> alert = res::Find("SOUND", "ALERT")) {
    snd::PlayWaveOn(*out, alert->bytes);
  }
  return false;
}
