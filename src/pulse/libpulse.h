// libpulse, opened as the first clip plays rather than as the program is loaded: with libsndfile
// and the codecs it brings along, it held the window back by several milliseconds. The audio
// output makes every call through this table.
#pragma once

#include <pulse/pulseaudio.h>

namespace pulse {

#define BLR_LIBPULSE_CALLS(X)      \
  X(pa_bytes_to_usec)              \
  X(pa_context_connect)            \
  X(pa_context_disconnect)         \
  X(pa_context_errno)              \
  X(pa_context_get_state)          \
  X(pa_context_new_with_proplist)  \
  X(pa_context_set_state_callback) \
  X(pa_context_unref)              \
  X(pa_frame_size)                 \
  X(pa_mainloop_dispatch)          \
  X(pa_mainloop_free)              \
  X(pa_mainloop_get_api)           \
  X(pa_mainloop_new)               \
  X(pa_mainloop_poll)              \
  X(pa_mainloop_prepare)           \
  X(pa_operation_unref)            \
  X(pa_proplist_free)              \
  X(pa_proplist_new)               \
  X(pa_proplist_sets)              \
  X(pa_sample_spec_valid)          \
  X(pa_stream_connect_playback)    \
  X(pa_stream_disconnect)          \
  X(pa_stream_drain)               \
  X(pa_stream_get_sample_spec)     \
  X(pa_stream_get_state)           \
  X(pa_stream_get_timing_info)     \
  X(pa_stream_new_with_proplist)   \
  X(pa_stream_set_state_callback)  \
  X(pa_stream_set_write_callback)  \
  X(pa_stream_unref)               \
  X(pa_stream_update_timing_info)  \
  X(pa_stream_write)               \
  X(pa_strerror)                   \
  X(pa_usec_to_bytes)

struct LibPulse {
#define BLR_LIBPULSE_ENTRY(name) decltype(&::name) name = nullptr;
  BLR_LIBPULSE_CALLS(BLR_LIBPULSE_ENTRY)
#undef BLR_LIBPULSE_ENTRY
};

// libpulse.so.0's calls, looked up the first time this is called (from any thread; the others
// wait for it); nullptr from then on when it is not installed or lacks one of them.
const LibPulse* OpenLibPulse();

}  // namespace pulse
