#include "pulse/system_audio_out.h"

namespace pulse {

bool SystemAudioOut::Play(const snd::PcmFormat& format, std::span<const std::byte> samples) {
  // Each clip asks the server again: one may have started since the last.
  const Attempt server = pulse_.Try(format, samples);
  switch (server.outcome) {
    case Outcome::kPlayed:
      return true;
    case Outcome::kFailed:
      // A server that failed mid-clip is not followed by the clip again from the start on ALSA.
      return false;
    case Outcome::kStuck:
      // ALSA's default device is the same server on a desktop (the pulse plugin), whose open
      // would wait out libpulse's 30 s for it.
      Complain(server.why);
      return false;
    case Outcome::kUnavailable:
      break;
  }
  const Attempt device = alsa_.Try(format, samples);
  if (device.outcome == Outcome::kPlayed) return true;
  if (device.outcome == Outcome::kUnavailable) Complain(server.why + "; " + device.why);
  return false;
}

void SystemAudioOut::Complain(const std::string& why) {
  if (complained_ || complaints_ == nullptr) return;
  complained_ = true;
  std::fprintf(complaints_, "blatherby: no sound: %s\n", why.c_str());
  std::fflush(complaints_);
}

}  // namespace pulse
