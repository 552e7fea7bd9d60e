#include "sound/playsound.h"

#include <optional>
#include <span>

#include "resources.h"
#include "sound/audio_out.h"
#include "sound/wave.h"

namespace {

// Plays a WAVE file's samples where they lie; false when it does not parse or the output fails.
bool PlayWaveBytes(snd::AudioOut& out, std::span<const std::byte> file) {
  const snd::WaveResult read = snd::ReadWave(file);
  if (!read.ok()) return false;
  if (read.wave.frames == 0) return true;  // nothing to hear: done without opening the device
  return out.Play(read.wave.format, read.wave.samples);
}

}  // namespace

bool PlaySoundA(const char* name, HMODULE /*module: the executable's resources only*/,
                DWORD flags) {
  if (flags != SND_RESOURCE) return false;
  snd::AudioOut* out = snd::CurrentAudioOut();
  if (out == nullptr) return false;

  const std::optional<res::Resource> clip =
      name != nullptr ? res::Find("WAVE", name) : std::nullopt;
  if (clip) return PlayWaveBytes(*out, clip->bytes);

  if (const std::optional<res::Resource> alert = res::Find("SOUND", "ALERT")) {
    PlayWaveBytes(*out, alert->bytes);
  }
  return false;
}
