#include "pulse/system_audio_out.h"

namespace pulse {

bool SystemAudioOut::Play(const snd::PcmFormat& format, std::span<const std::byte> samples) {
  // Each clip asks the server again: one may have started since the last.
  const Attempt server = pulse_.Try(format, samples);
  if (server.outcome != Outcome::kUnavailable) return server.outcome == Outcome::kPlayed;
  // A server that failed mid-clip is not followed by the clip again from the start on ALSA.
  const Attempt device = alsa_.Try(format, samples);
  if (device.outcome != Outcome::kUnavailable) return device.outcome == Outcome::kPlayed;
  if (!complained_ && complaints_ != nullptr) {
    complained_ = true;
    std::fprintf(complaints_, "blatherby: no sound: %s; %s\n", server.why.c_str(),
                 device.why.c_str());
    std::fflush(complaints_);
  }
  return false;
}

}  // namespace pulse
