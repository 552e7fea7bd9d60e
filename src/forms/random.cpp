/*
 * Steps the generator and scales its state to a range.
 */
#include "forms/random.h"

namespace forms {

int Generator::Draw(int range) {
  if (range <= 0) return 0;
  state_ = state_ * 134775813u + 1u;
  // Keeps the high 32 bits of state times range: a state of 2^31 and a range of 10 give 5.
  return static_cast<int>(
      (static_cast<std::uint64_t>(state_) * static_cast<std::uint32_t>(range)) >> 32);
}

}  // namespace forms
