// What the program plays through: the desktop's sound server, or ALSA's default device when there
// is no server at all. When neither works, or the server is stuck, it says so once on standard
// error and plays on silently, as a clip with no output does.
#pragma once

#include <cstdio>
#include <span>
#include <string>

#include "pulse/alsa_audio_out.h"
#include "pulse/pulse_audio_out.h"
#include "sound/audio_out.h"

namespace pulse {

class SystemAudioOut : public snd::AudioOut {
 public:
  explicit SystemAudioOut(std::FILE* complaints = stderr) : complaints_(complaints) {}

  bool Play(const snd::PcmFormat& format, std::span<const std::byte> samples) override;

 private:
  void Complain(const std::string& why);

  PulseAudioOut pulse_;
  AlsaAudioOut alsa_;
  std::FILE* complaints_;
  bool complained_ = false;
};

}  // namespace pulse
