// One clip is one session: a non-threaded mainloop, a context and a playback stream made for the
// call and torn down before it returns. The loop is driven by hand, with each poll's timeout taken
// from the deadlines, so no libpulse call can wait without bound (pa_simple could, on a stopped
// server) and no thread or timer outlives the call.
#include "pulse/pulse_audio_out.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app_id.h"
#include "pulse/libpulse.h"

namespace pulse {
namespace {

// Unsigned 8-bit samples as signed 16-bit ones, exactly (the 8-bit value is the high byte).
std::vector<std::int16_t> WidenU8(std::span<const std::byte> samples) {
  std::vector<std::int16_t> wide(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i)
    wide[i] = static_cast<std::int16_t>((static_cast<int>(samples[i]) - 128) * 256);
  return wide;
}

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;

// A toy that is played with: the desktop's mixers list it as an application of its own (an "event"
// stream is filed under system sounds and muted with them), PulseAudio's module-role-cork leaves
// it alone during a call (it corks "music" and "video", which a synchronous player would wait
// out), and no module routes or filters it elsewhere (as "phone" is).
constexpr const char* kMediaRole = "game";
constexpr auto kPingEvery = std::chrono::milliseconds(100);
// What the play position must gain to count as moving: more than the wobble of a sink's latency
// as it is measured, far less than the tenth of a second that playing gains between pings.
constexpr auto kLeastProgress = std::chrono::milliseconds(20);
// How far ahead of the play position the stream is filled; well under the default maxlength.
constexpr auto kWriteAhead = std::chrono::seconds(2);

struct ProplistFree {
  const LibPulse* lib;
  void operator()(pa_proplist* p) const { lib->pa_proplist_free(p); }
};
struct MainloopFree {
  const LibPulse* lib;
  void operator()(pa_mainloop* m) const { lib->pa_mainloop_free(m); }
};
struct OperationUnref {
  const LibPulse* lib;
  void operator()(pa_operation* o) const { lib->pa_operation_unref(o); }
};

class Session {
 public:
  Session(const LibPulse& lib, const PulseAudioOut::Options& options,
          std::span<const std::byte> samples)
      : lib_(lib), options_(options), samples_(samples) {}
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  ~Session() {
    // Callbacks off first: tearing down reports state changes to them.
    if (stream_ != nullptr) {
      lib_.pa_stream_set_state_callback(stream_, nullptr, nullptr);
      lib_.pa_stream_set_write_callback(stream_, nullptr, nullptr);
      if (PA_STREAM_IS_GOOD(lib_.pa_stream_get_state(stream_))) lib_.pa_stream_disconnect(stream_);
      lib_.pa_stream_unref(stream_);
    }
    if (context_ != nullptr) {
      lib_.pa_context_set_state_callback(context_, nullptr, nullptr);
      lib_.pa_context_disconnect(context_);
      lib_.pa_context_unref(context_);
    }
  }

  Attempt Run(const snd::PcmFormat& format) {
    const Clock::time_point start = Clock::now();
    heard_ = start;

    pa_sample_spec pcm{};
    pcm.format = PA_SAMPLE_S16LE;
    pcm.channels = static_cast<std::uint8_t>(format.channels);
    pcm.rate = static_cast<std::uint32_t>(format.sampleRate);
    if ((format.bitsPerSample != 8 && format.bitsPerSample != 16) || format.channels < 1 ||
        format.channels > 2 || lib_.pa_sample_spec_valid(&pcm) == 0)
      return Failed();
    if (format.bitsPerSample == 8) {
      // Sent as 16-bit: PipeWire's PulseAudio service (0.3.65, and others before it) fills an
      // 8-bit stream's gaps with zero bytes, full negative scale there, so the last period of a
      // drain and any underrun came out as a click. Zero is silence in 16-bit.
      wide_ = WidenU8(samples_);
      samples_ = std::as_bytes(std::span<const std::int16_t>(wide_));
    }
    const std::size_t frames = samples_.size() / lib_.pa_frame_size(&pcm);
    ahead_ = lib_.pa_usec_to_bytes(static_cast<pa_usec_t>(microseconds(kWriteAhead).count()), &pcm);
    samples_ = samples_.first(frames * lib_.pa_frame_size(&pcm));  // writes must be whole frames
    if (!loop_) return Failed();
    deadline_ = start + snd::FramesDuration(frames, format.sampleRate) + options_.overrun;

    const std::string name(blr::kAppName), id(blr::kAppId), icon(blr::kIconName);
    std::unique_ptr<pa_proplist, ProplistFree> props(lib_.pa_proplist_new(), {&lib_});
    lib_.pa_proplist_sets(props.get(), PA_PROP_APPLICATION_NAME, name.c_str());
    lib_.pa_proplist_sets(props.get(), PA_PROP_APPLICATION_ID, id.c_str());
    lib_.pa_proplist_sets(props.get(), PA_PROP_APPLICATION_ICON_NAME, icon.c_str());
    lib_.pa_proplist_sets(props.get(), PA_PROP_MEDIA_ROLE, kMediaRole);
    // PulseAudio remembers a stream's volume by its role unless told otherwise: this program's
    // own, not every game's.
    lib_.pa_proplist_sets(props.get(), "module-stream-restore.id", id.c_str());

    context_ = lib_.pa_context_new_with_proplist(Api(), name.c_str(), props.get());
    if (context_ == nullptr) return Failed();
    lib_.pa_context_set_state_callback(context_, &Session::OnContextState, this);
    // The user's autospawn setting holds. libpulse waits for a spawned server's start-up check
    // ("pulseaudio --start", which ends once the daemon answers or gives up), and the waits
    // below bound everything after it.
    if (lib_.pa_context_connect(context_, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0)
      return Unavailable(lib_.pa_context_errno(context_));
    // A socket that is missing or refuses fails the context at once: no server, and what ALSA
    // reaches is not it. One that accepts and then does not answer is a server that is there,
    // stopped or hung, which ALSA's default device (the pulse plugin, on a desktop) would wait
    // for in turn, for libpulse's 30 s.
    switch (RunUntil([&] { return lib_.pa_context_get_state(context_) == PA_CONTEXT_READY; })) {
      case End::kDone:
        break;
      case End::kBroken:
        return Unavailable(lib_.pa_context_errno(context_));
      case End::kSilent:
        return Stuck("the PulseAudio-compatible server does not answer");
      default:
        return Failed();
    }

    stream_ = lib_.pa_stream_new_with_proplist(context_, "clip", &pcm, nullptr, props.get());
    if (stream_ == nullptr) return Failed();
    lib_.pa_stream_set_state_callback(stream_, &Session::OnStreamState, this);
    lib_.pa_stream_set_write_callback(stream_, &Session::OnWritable, this);
    pa_buffer_attr attr;
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(lib_.pa_usec_to_bytes(
        static_cast<pa_usec_t>(microseconds(options_.targetLatency).count()), &pcm));
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(-1);
    if (lib_.pa_stream_connect_playback(stream_, nullptr, &attr, PA_STREAM_ADJUST_LATENCY, nullptr,
                                        nullptr) < 0)
      return Failed();
    switch (RunUntil([&] { return drained_; })) {
      case End::kDone:
        return drainOk_ ? Attempt{Outcome::kPlayed, {}} : Failed();
      case End::kSilent:
        return Stuck("the PulseAudio-compatible server stopped answering");
      case End::kStalled:
        return Stuck("the PulseAudio-compatible server stopped playing");
      default:
        return Failed();
    }
  }

 private:
  pa_mainloop_api* Api() { return lib_.pa_mainloop_get_api(loop_.get()); }

  static Attempt Failed() { return {Outcome::kFailed, {}}; }
  static Attempt Stuck(const char* why) { return {Outcome::kStuck, why}; }
  Attempt Unavailable(int error) const {
    return {Outcome::kUnavailable, std::string("no PulseAudio-compatible server (") +
                                       (error != 0 ? lib_.pa_strerror(error) : "no answer") + ")"};
  }

  bool Broken() const {
    if (context_ != nullptr && !PA_CONTEXT_IS_GOOD(lib_.pa_context_get_state(context_)))
      return true;
    return stream_ != nullptr && !PA_STREAM_IS_GOOD(lib_.pa_stream_get_state(stream_));
  }

  // How a run of the loop ended: kDone when its condition came true.
  enum class End { kDone, kBroken, kInterrupted, kSilent, kStalled, kOverdue, kLoopError };

  // Iterates the loop until done(), a failure or a deadline.
  template <typename Done>
  End RunUntil(Done done) {
    while (!done()) {
      if (Broken() || failed_) return End::kBroken;
      // A session-end signal interrupts the poll below, and the clip is given up.
      if (snd::PlaybackInterrupted()) return End::kInterrupted;
      const Clock::time_point now = Clock::now();
      const Clock::time_point silentUntil = heard_ + options_.silenceLimit;
      if (now >= silentUntil) return End::kSilent;
      const bool playing =
          stream_ != nullptr && lib_.pa_stream_get_state(stream_) == PA_STREAM_READY;
      const Clock::time_point stuckAt = moved_ + options_.stallLimit;
      if (playing && now >= stuckAt) return End::kStalled;
      if (now >= deadline_) return End::kOverdue;
      if (playing && now >= nextPing_) {
        Ping();
        nextPing_ = now + kPingEvery;
      }
      Clock::time_point wake = std::min(deadline_, silentUntil);
      if (playing) wake = std::min({wake, nextPing_, stuckAt});
      const auto wait = std::chrono::ceil<microseconds>(std::max(wake - now, Clock::duration(0)));
      if (lib_.pa_mainloop_prepare(loop_.get(), static_cast<int>(wait.count())) < 0 ||
          lib_.pa_mainloop_poll(loop_.get()) < 0 || lib_.pa_mainloop_dispatch(loop_.get()) < 0)
        return End::kLoopError;
    }
    return End::kDone;
  }

  // A request the server must answer: its answers are how a stopped server is told from a
  // slow one.
  void Ping() {
    std::unique_ptr<pa_operation, OperationUnref> op(
        lib_.pa_stream_update_timing_info(stream_, &Session::OnAnswer, this), {&lib_});
  }

  void Heard() { heard_ = Clock::now(); }

  static void OnContextState(pa_context* /*c*/, void* self) {
    static_cast<Session*>(self)->Heard();
  }

  static void OnStreamState(pa_stream* s, void* self) {
    auto& me = *static_cast<Session*>(self);
    me.Heard();
    // The stream's progress is timed from when it can make any.
    if (me.lib_.pa_stream_get_state(s) == PA_STREAM_READY) me.moved_ = me.heard_;
  }

  // Progress is the stream's play position moving on: what the server has taken from it less what
  // its sink holds yet. The read index alone would stand still while a sink that had rendered
  // ahead plays that out first, and during the drain; a server whose graph is paused still
  // answers, with a position that stays where it is.
  static void OnAnswer(pa_stream* s, int success, void* self) {
    auto& me = *static_cast<Session*>(self);
    me.Heard();
    const pa_timing_info* timing = success != 0 ? me.lib_.pa_stream_get_timing_info(s) : nullptr;
    if (timing == nullptr || timing->read_index_corrupt != 0 || timing->read_index < 0) return;
    const auto taken = static_cast<std::int64_t>(me.lib_.pa_bytes_to_usec(
        static_cast<std::uint64_t>(timing->read_index), me.lib_.pa_stream_get_sample_spec(s)));
    const microseconds position(taken - static_cast<std::int64_t>(timing->sink_usec));
    if (!me.positioned_ || position >= me.position_ + kLeastProgress) {
      me.positioned_ = true;
      me.position_ = position;
      me.moved_ = me.heard_;
    }
  }

  static void OnWritable(pa_stream* s, std::size_t nbytes, void* self) {
    auto& me = *static_cast<Session*>(self);
    me.Heard();
    // The whole clip is at hand, so the stream is kept well ahead of what the server asks for:
    // the target latency then only sets how soon the clip starts, and a busy machine that leaves
    // this process unscheduled for a while does not make the clip stutter. What the server asked
    // for is written first, on its own, so that the start does not wait for the rest.
    for (const std::size_t want : {nbytes, me.ahead_}) {
      const std::size_t n = std::min(want, me.samples_.size() - me.written_);
      if (n == 0) continue;
      // libpulse copies the bytes (no free callback), so nothing refers to them after the call.
      if (me.lib_.pa_stream_write(s, me.samples_.data() + me.written_, n, nullptr, 0,
                                  PA_SEEK_RELATIVE) < 0) {
        me.failed_ = true;
        return;
      }
      me.written_ += n;
    }
    if (me.written_ == me.samples_.size() && !me.drainRequested_) {
      me.drainRequested_ = true;
      std::unique_ptr<pa_operation, OperationUnref> op(
          me.lib_.pa_stream_drain(s, &Session::OnDrained, self), {&me.lib_});
      if (!op) me.failed_ = true;
    }
  }

  static void OnDrained(pa_stream* /*s*/, int success, void* self) {
    auto& me = *static_cast<Session*>(self);
    me.Heard();
    me.drained_ = true;
    me.drainOk_ = success != 0;
  }

  const LibPulse& lib_;
  const PulseAudioOut::Options& options_;
  std::span<const std::byte> samples_;
  std::vector<std::int16_t> wide_;  // an 8-bit clip's samples as sent
  // Freed after ~Session's body has let go of the stream and the context.
  std::unique_ptr<pa_mainloop, MainloopFree> loop_{lib_.pa_mainloop_new(), {&lib_}};
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  Clock::time_point deadline_;
  Clock::time_point heard_;
  Clock::time_point nextPing_;
  Clock::time_point moved_;   // when the play position last moved on
  microseconds position_{0};  // where it was then
  bool positioned_ = false;
  std::size_t written_ = 0;
  std::size_t ahead_ = 0;
  bool drainRequested_ = false;
  bool drained_ = false;
  bool drainOk_ = false;
  bool failed_ = false;
};

}  // namespace

Attempt PulseAudioOut::Try(const snd::PcmFormat& format, std::span<const std::byte> samples) {
  if (samples.empty()) return {Outcome::kPlayed, {}};
  if (stalls_.Skips(Clock::now()))
    return {Outcome::kStuck, "the PulseAudio-compatible server is stuck"};
  const LibPulse* lib = OpenLibPulse();
  if (lib == nullptr)
    return {Outcome::kUnavailable, "no PulseAudio client library (libpulse.so.0)"};
  Attempt attempt = Session(*lib, options_, samples).Run(format);
  if (attempt.outcome == Outcome::kStuck)
    stalls_.Stuck(Clock::now());
  else
    stalls_.Clear();
  return attempt;
}

bool PulseAudioOut::Play(const snd::PcmFormat& format, std::span<const std::byte> samples) {
  return Try(format, samples).outcome == Outcome::kPlayed;
}

}  // namespace pulse
