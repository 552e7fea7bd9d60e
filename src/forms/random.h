// The program's random numbers: one generator, seeded with Randomize, drawn from with Random.
#pragma once

#include <cstdint>
#include <functional>

namespace forms {

// The platform's pseudo-random generator: one generator, seeded with Randomize.
void Randomize(std::uint32_t seed);
// Uniform over 0 .. range - 1.
int Random(int range);
// Tests replace the draws; an empty function restores the generator.
void SetRandomSource(std::function<int(int range)> source);
// The generator's own draw, whatever source is set (a test's source falls back on it).
int GeneratorDraw(int range);

}  // namespace forms
