/*
 * Schedules the next try at a stuck server, its delay doubling up to the longest.
 */
#include "pulse/stall_memory.h"

#include <algorithm>

namespace pulse {

void StallMemory::Stuck(Clock::time_point now) {
  const Clock::duration first = options_.firstRetry, longest = options_.longestRetry;
  // With the defaults, successive stuck tries give 2, 4, 8, 16, 16 s.
  delay_ = stuck_ ? std::min(delay_ * 2, longest) : std::min(first, longest);
  stuck_ = true;
  retryAt_ = now + delay_;
}

}  // namespace pulse
