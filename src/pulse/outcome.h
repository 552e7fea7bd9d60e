// How one attempt to play a clip on one output ended, so that a chain of outputs can tell "this
// output is not there" (try the next) from "it was there and failed" (the clip is lost) and from
// "it is there and stuck" (the clip is lost, and so are the next few without a wait).
#pragma once

#include <string>

#include "sound/audio_out.h"

namespace pulse {

enum class Outcome {
  kPlayed,
  kUnavailable,  // nothing was played: no server, no device
  kFailed,       // it began and went wrong (the server died, the device stalled)
  // A server is there but does not answer, or answers and does not play (stopped, its graph
  // paused): another output would most likely reach the same server, through ALSA's pulse plugin.
  kStuck,
};

struct Attempt {
  Outcome outcome = Outcome::kUnavailable;
  std::string why;  // for kUnavailable and kStuck: what was wrong, in a few words
};

}  // namespace pulse
