// Non-blocking throughout: the open, each write and the drain return at once, and the waits
// between them are ours, each with a deadline, so a busy or stalled device costs a bounded time.
#include "pulse/alsa_audio_out.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <thread>

#include "pulse/libasound.h"

namespace pulse {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr auto kDrainPoll = milliseconds(5);

struct PcmClose {
  const LibAsound* alsa;
  void operator()(snd_pcm_t* p) const { alsa->snd_pcm_close(p); }
};

Attempt Unavailable(const LibAsound& alsa, const char* what, int error) {
  return {Outcome::kUnavailable,
          std::string("ALSA's default device ") + what + " (" + alsa.snd_strerror(error) + ")"};
}

Attempt Failed() {
  return {Outcome::kFailed, {}};
}

}  // namespace

Attempt AlsaAudioOut::Try(const snd::PcmFormat& format, std::span<const std::byte> samples) {
  if (samples.empty()) return {Outcome::kPlayed, {}};
  if ((format.bitsPerSample != 8 && format.bitsPerSample != 16) || format.channels < 1 ||
      format.channels > 2 || format.sampleRate <= 0)
    return Failed();
  const std::size_t align = static_cast<std::size_t>(format.blockAlign());
  const std::size_t frames = samples.size() / align;
  if (frames == 0) return {Outcome::kPlayed, {}};
  const LibAsound* lib = OpenLibAsound();
  if (lib == nullptr) return {Outcome::kUnavailable, "no ALSA library (libasound.so.2)"};
  const LibAsound& alsa = *lib;

  snd_pcm_t* raw = nullptr;
  if (const int err = alsa.snd_pcm_open(&raw, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
      err < 0)
    return Unavailable(alsa, "did not open", err);
  const std::unique_ptr<snd_pcm_t, PcmClose> pcm(raw, {&alsa});
  // ALSA's own silence for U8 is 0x80, so 8-bit goes as it is; soft resampling lets a device of
  // fixed rate take any clip.
  if (const int err = alsa.snd_pcm_set_params(
          pcm.get(), format.bitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE,
          SND_PCM_ACCESS_RW_INTERLEAVED, static_cast<unsigned>(format.channels),
          static_cast<unsigned>(format.sampleRate), 1,
          static_cast<unsigned>(std::chrono::microseconds(options_.latency).count()));
      err < 0)
    return Unavailable(alsa, "cannot play the clip's format", err);

  const Clock::time_point deadline =
      Clock::now() + snd::FramesDuration(frames, format.sampleRate) + options_.overrun;
  Clock::time_point moved = Clock::now();
  auto stalled = [&](Clock::time_point now) {
    return now >= deadline || now - moved >= options_.stallLimit;
  };

  std::size_t done = 0;
  while (done < frames) {
    if (snd::PlaybackInterrupted()) return Failed();
    const snd_pcm_sframes_t n =
        alsa.snd_pcm_writei(pcm.get(), samples.data() + done * align, frames - done);
    const Clock::time_point now = Clock::now();
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      moved = now;
    } else if (n == -EAGAIN || n == 0) {
      if (stalled(now)) return Failed();
      const auto left = std::chrono::duration_cast<milliseconds>(
          std::min(deadline, moved + options_.stallLimit) - now);
      alsa.snd_pcm_wait(pcm.get(), static_cast<int>(std::max<long>(1, left.count())));
    } else if (alsa.snd_pcm_recover(pcm.get(), static_cast<int>(n), 1) < 0) {
      return Failed();  // an underrun is recovered from; a device that went away is not
    }
  }

  // The drain only starts here; the device's state says when it has played the last sample.
  if (const int err = alsa.snd_pcm_drain(pcm.get()); err < 0 && err != -EAGAIN) return Failed();
  snd_pcm_sframes_t lastDelay = -1;
  while (alsa.snd_pcm_state(pcm.get()) == SND_PCM_STATE_DRAINING) {
    if (snd::PlaybackInterrupted()) return Failed();
    const Clock::time_point now = Clock::now();
    snd_pcm_sframes_t delay = 0;
    if (alsa.snd_pcm_delay(pcm.get(), &delay) == 0 && delay != lastDelay) {
      lastDelay = delay;
      moved = now;
    }
    if (stalled(now)) return Failed();
    std::this_thread::sleep_for(kDrainPoll);
  }
  return {Outcome::kPlayed, {}};
}

bool AlsaAudioOut::Play(const snd::PcmFormat& format, std::span<const std::byte> samples) {
  return Try(format, samples).outcome == Outcome::kPlayed;
}

}  // namespace pulse
