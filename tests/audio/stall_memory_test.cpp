// When a sound server found stuck is tried again: each clip either skips it at once or tries it,
// and a try finds it stuck still or answering.
#include "pulse/stall_memory.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <ostream>
#include <string>
#include <vector>

namespace {

using std::chrono::milliseconds;
using Clock = pulse::StallMemory::Clock;

// What a clip's try of the server found; it decides whether the test then tells the memory Stuck
// or Clear.
enum class Found { kStuck, kAnswering };

struct Clip {
  // Milliseconds after the test's start at which the clip comes; a story's clips are in rising
  // order.
  int atMs;
  bool skips;                       // the clip goes without trying the server
  Found found = Found::kAnswering;  // what its try found, when it tried
};

struct Story {
  const char* name;
  std::vector<Clip> clips;
};

// The second story's numbers: the waits go 2, 4, 8, 16 and 16 s, so tries fall at 0, 2000, 6000,
// 14000, 30000, 46000 and 62000 ms, and one millisecond before each the clip still skips.
const Story kStories[] = {
    {"a stuck server is skipped until 2 s later, then played on",
     {{0, false, Found::kStuck},
      {1, true},
      {1999, true},
      {2000, false, Found::kAnswering},
      {2001, false, Found::kAnswering}}},
    {"each try that finds it stuck still doubles the wait, up to 16 s",
     {{0, false, Found::kStuck},
      {2000, false, Found::kStuck},
      {5999, true},
      {6000, false, Found::kStuck},
      {13999, true},
      {14000, false, Found::kStuck},
      {29999, true},
      {30000, false, Found::kStuck},
      {45999, true},
      {46000, false, Found::kStuck},
      {61999, true},
      {62000, false, Found::kAnswering}}},
    {"once it answered, the next stall is tried again 2 s later",
     {{0, false, Found::kStuck},
      {2000, false, Found::kStuck},
      {6000, false, Found::kAnswering},
      {7000, false, Found::kStuck},
      {8999, true},
      {9000, false, Found::kAnswering}}},
    {"a server never found stuck is tried by every clip",
     {{0, false, Found::kAnswering}, {1, false, Found::kAnswering}}},
};

// Lets gtest show a Story by its name in its output instead of its raw bytes.
void PrintTo(const Story& s, std::ostream* os) {
  *os << s.name;
}

struct StallMemoryTest : ::testing::TestWithParam<Story> {};

TEST_P(StallMemoryTest, SkipsTheServerUntilItIsDueToBeTriedAgain) {
  pulse::StallMemory memory;
  // Every clip's time is an offset from this one start, so the memory sees exact gaps, not real
  // elapsed time.
  const Clock::time_point start = Clock::now();
  for (const Clip& clip : GetParam().clips) {
    SCOPED_TRACE("the clip at " + std::to_string(clip.atMs) + " ms");
    const Clock::time_point at = start + milliseconds(clip.atMs);
    // ASSERT ends the story at the first wrong answer, since every later answer depends on the
    // memory's state.
    ASSERT_EQ(memory.Skips(at), clip.skips);
    // A clip that skips tells the memory nothing.
    if (clip.skips) continue;
    if (clip.found == Found::kStuck)
      memory.Stuck(at);
    else
      memory.Clear();
  }
}

// Each story's test name is its sentence with everything but letters and digits dropped.
INSTANTIATE_TEST_SUITE_P(Stories, StallMemoryTest, ::testing::ValuesIn(kStories),
                         [](const ::testing::TestParamInfo<Story>& info) {
                           std::string name;
                           // The cast to unsigned char keeps isalnum defined for chars with the
                           // high bit set.
                           for (char ch : std::string(info.param.name))
                             if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
                           return name;
                         });

}  // namespace
