// Records a PulseAudio source (a null sink's monitor) as raw s16le mono 44100 Hz with a low
// latency, and logs each read as "T F": the monotonic time (CLOCK_MONOTONIC, ns) at which the
// frames up to F had arrived. Frame i of a stretch without gaps lies at T0 + i / 44100, where T0
// is the least of T - F / 44100 over the reads of that stretch (the least delayed read).
//   blr_audio_record SOURCE OUT.raw OUT.log   (stops on SIGTERM or SIGINT)
#include <pulse/error.h>
#include <pulse/simple.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

volatile std::sig_atomic_t g_stop = 0;
void Stop(int) {
  g_stop = 1;
}

constexpr unsigned kRate = 44100;
// Small reads ask the null sink for a small latency, so it renders in short blocks and the
// recording's clock is as fine as that block.
constexpr std::size_t kFramesPerRead = kRate / 1000;  // 1 ms

long long NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: blr_audio_record SOURCE OUT.raw OUT.log\n");
    return 2;
  }
  std::signal(SIGTERM, Stop);
  std::signal(SIGINT, Stop);

  const pa_sample_spec pcm{PA_SAMPLE_S16LE, kRate, 1};
  pa_buffer_attr attr;
  attr.maxlength = static_cast<std::uint32_t>(-1);
  attr.tlength = static_cast<std::uint32_t>(-1);
  attr.prebuf = static_cast<std::uint32_t>(-1);
  attr.minreq = static_cast<std::uint32_t>(-1);
  attr.fragsize = static_cast<std::uint32_t>(kFramesPerRead * 2);
  int error = 0;
  pa_simple* rec = pa_simple_new(nullptr, "blr_audio_record", PA_STREAM_RECORD, argv[1], "monitor",
                                 &pcm, nullptr, &attr, &error);
  if (rec == nullptr) {
    std::fprintf(stderr, "record: %s\n", pa_strerror(error));
    return 1;
  }
  std::FILE* out = std::fopen(argv[2], "wb");
  std::FILE* log = std::fopen(argv[3], "w");
  if (out == nullptr || log == nullptr) {
    std::perror("record");
    return 1;
  }
  std::vector<std::int16_t> buf(kFramesPerRead);
  long long frames = 0;
  while (!g_stop) {
    if (pa_simple_read(rec, buf.data(), buf.size() * 2, &error) < 0) break;
    const long long now = NowNs();
    frames += static_cast<long long>(buf.size());
    std::fwrite(buf.data(), 2, buf.size(), out);
    std::fprintf(log, "%lld %lld\n", now, frames);
  }
  std::fclose(out);
  std::fclose(log);
  pa_simple_free(rec);
  return 0;
}
