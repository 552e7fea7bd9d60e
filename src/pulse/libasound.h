// libasound, opened only when there is no sound server to play on: a desktop never needs it. The
// ALSA output makes every call through this table.
#pragma once

#include <alsa/asoundlib.h>

namespace pulse {

#define BLR_LIBASOUND_CALLS(X) \
  X(snd_pcm_close)             \
  X(snd_pcm_delay)             \
  X(snd_pcm_drain)             \
  X(snd_pcm_open)              \
  X(snd_pcm_recover)           \
  X(snd_pcm_set_params)        \
  X(snd_pcm_state)             \
  X(snd_pcm_wait)              \
  X(snd_pcm_writei)            \
  X(snd_strerror)

struct LibAsound {
#define BLR_LIBASOUND_ENTRY(name) decltype(&::name) name = nullptr;
  BLR_LIBASOUND_CALLS(BLR_LIBASOUND_ENTRY)
#undef BLR_LIBASOUND_ENTRY
};

// libasound.so.2's calls, looked up the first time this is called; nullptr from then on when it
// is not installed or lacks one of them.
const LibAsound* OpenLibAsound();

}  // namespace pulse
