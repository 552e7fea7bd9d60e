/*
 * Widens unsigned 8-bit samples to signed 16-bit: 0x80 becomes 0, 0xFF becomes 32512, 0x00 becomes
 * -32768.
 */
#include "pulse/outcome.h"

namespace pulse {

std::vector<std::int16_t> WidenU8(std::span<const std::byte> samples) {
  std::vector<std::int16_t> wide(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i)
    wide[i] = static_cast<std::int16_t>((static_cast<int>(samples[i]) - 128) * 256);
  return wide;
}

}  // namespace pulse
