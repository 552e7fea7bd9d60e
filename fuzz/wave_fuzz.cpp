// libFuzzer target for the WAVE reader: any bytes must give a clip or an error, never a read out
// of bounds, and a clip's samples must be whole frames inside the input.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "sound/wave.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::byte> input(reinterpret_cast<const std::byte*>(data), size);
  const snd::WaveResult r = snd::ReadWave(input);
  if (!r.ok()) {
    if (r.message()[0] == '\0') __builtin_trap();
    return 0;
  }
  const snd::Wave& w = r.wave;
  const std::less_equal<const std::byte*> le;
  const bool inside =
      w.samples.empty() || (le(input.data(), w.samples.data()) &&
                            le(w.samples.data() + w.samples.size(), input.data() + input.size()));
  const int align = w.format.blockAlign();
  if (!inside || align <= 0 || w.samples.size() != w.frames * static_cast<std::size_t>(align) ||
      w.format.sampleRate <= 0)
    __builtin_trap();
  // Touch every sample byte, so that the sanitizer checks the span really lies in the input.
  unsigned sum = 0;
  for (std::byte b : w.samples) sum += std::to_integer<unsigned>(b);
  volatile unsigned sink = sum;
  (void)sink;
  return 0;
}
