// The program's pseudo-random generator. A backend holds one and answers Randomize and Random
// with it (see Backend), so the program has one generator, seeded by its activation.
#pragma once

#include <cstdint>

namespace forms {

// A linear congruential generator; the high bits scaled to the range give a uniform draw.
class Generator {
 public:
  void Seed(std::uint32_t seed) { state_ = seed; }
  // Uniform over 0 .. range - 1; 0 for a range <= 0 (and the state is left alone).
  int Draw(int range);

 private:
  std::uint32_t state_ = 0;
};

}  // namespace forms
