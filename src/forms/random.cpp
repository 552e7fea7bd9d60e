#include <cstdint>

#include "forms/random.h"

namespace forms {

namespace {
std::uint32_t seed = 0;
std::function<int(int)>& Source() {
  static std::function<int(int)> source;
  return source;
}
}  // namespace

void Randomize(std::uint32_t s) {
  seed = s;
}

int Random(int range) {
  if (range <= 0) return 0;
  return Source() ? Source()(range) : GeneratorDraw(range);
}

// A linear congruential generator; the high bits scaled to the range give a uniform draw.
int GeneratorDraw(int range) {
  if (range <= 0) return 0;
  seed = seed * 134775813u + 1u;
  return static_cast<int>((static_cast<std::uint64_t>(seed) * static_cast<std::uint32_t>(range)) >>
                          32);
}

void SetRandomSource(std::function<int(int)> source) {
  Source() = std::move(source);
}

}  // namespace forms
