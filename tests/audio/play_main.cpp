// Plays the named clips through PlaySoundA on the program's audio output, one after the other, and
// prints for each the monotonic times (CLOCK_MONOTONIC, in nanoseconds) of the call and of its
// return, so that a recording of the sink can be laid against them.
//   blr_audio_play [--output system|pulse|alsa] [--gap-ms N] [--repeat N] [--hold-ms N]
//                  [--wait-after N] NAME...
//   system (the default) is the program's own: the sound server, else ALSA;
//   prints "call NAME T" before each call and "done NAME OK T_CALL T_RETURN" after it; with
//   --hold-ms, prints "idle T" after the last and stays that long (to look at the server then);
//   with --wait-after, prints "waiting" after the Nth call and reads a line from standard input
//   before the next (so that a test can change the server between the two, on one output).
#include <charconv>
#include <chrono>
#include <cstdio>
#include <string_view>
#include <thread>
#include <vector>

#include <memory>

#include "pulse/alsa_audio_out.h"
#include "pulse/libpulse_opener.h"
#include "pulse/pulse_audio_out.h"
#include "pulse/system_audio_out.h"
#include "sound/playsound.h"

namespace {

long long NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool ParseInt(std::string_view text, int& out) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size() && out >= 0;
}

}  // namespace

int main(int argc, char** argv) {
  int gapMs = 300, repeat = 1, holdMs = 0, waitAfter = 0;
  std::string_view output = "system";
  std::vector<const char*> names;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--output" && i + 1 < argc) {
      output = argv[++i];
    } else if ((arg == "--gap-ms" || arg == "--repeat" || arg == "--hold-ms" ||
                arg == "--wait-after") &&
               i + 1 < argc) {
      int& value = arg == "--gap-ms"    ? gapMs
                   : arg == "--repeat"  ? repeat
                   : arg == "--hold-ms" ? holdMs
                                        : waitAfter;
      if (!ParseInt(argv[++i], value)) {
        std::fprintf(stderr, "bad number: %s\n", argv[i]);
        return 2;
      }
    } else {
      names.push_back(argv[i]);
    }
  }
  if (names.empty()) {
    std::fprintf(stderr,
                 "usage: blr_audio_play [--output system|pulse|alsa] [--gap-ms N] [--repeat N] "
                 "[--hold-ms N] [--wait-after N] NAME...\n");
    return 2;
  }

  std::unique_ptr<snd::AudioOut> out;
  if (output == "system")
    out = std::make_unique<pulse::SystemAudioOut>();
  else if (output == "pulse")
    out = std::make_unique<pulse::PulseAudioOut>();
  else if (output == "alsa")
    out = std::make_unique<pulse::AlsaAudioOut>();
  else {
    std::fprintf(stderr, "unknown output: %.*s\n", static_cast<int>(output.size()), output.data());
    return 2;
  }
  snd::SetAudioOut(out.get());
  // Opened before the calls that are timed: the program opens it once, for its first clip, and
  // every later clip of the program is as quick as these.
  pulse::OpenLibPulseNow();
  int calls = 0;
  for (int r = 0; r < repeat; ++r) {
    for (const char* name : names) {
      if (calls > 0 && calls == waitAfter) {
        std::printf("waiting\n");
        std::fflush(stdout);
        int c = std::getchar();
        while (c != '\n' && c != EOF) c = std::getchar();
        if (c == EOF) break;
      } else if (calls > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
      }
      ++calls;
      std::printf("call %s %lld\n", name, NowNs());
      std::fflush(stdout);
      const long long called = NowNs();
      const bool ok = PlaySoundA(name, nullptr, SND_RESOURCE);
      const long long returned = NowNs();
      std::printf("done %s %d %lld %lld\n", name, ok ? 1 : 0, called, returned);
      std::fflush(stdout);
    }
  }
  if (holdMs > 0) {
    std::printf("idle %lld\n", NowNs());
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
  }
  snd::SetAudioOut(nullptr);
  return 0;
}
