/*
 * Keeps a token bucket per peer: Take refills the peer's bucket for the time elapsed, capped at
 * burst_, then spends one call if at least one is there; a new peer starts full.
 */
#include "qt/peer_budget.h"

#include <algorithm>

namespace blrqt {
namespace {
// Beyond this many peers, those that have their whole budget again are forgotten.
constexpr qsizetype kKept = 64;
}  // namespace

double PeerBudget::Refilled(const Bucket& bucket, Clock::time_point now) const {
  const std::chrono::duration<double> since = now - bucket.at;
  // A clock reading earlier than bucket.at adds nothing; e.g. burst 10, 2.5 left, 2 per second, 3
  // s later: min(10, 2.5 + 6) = 8.5.
  return std::min(burst_, bucket.calls + std::max(0.0, since.count()) * perSecond_);
}

bool PeerBudget::Take(const QString& peer, Clock::time_point now) {
  auto it = buckets_.find(peer);
  if (it == buckets_.end()) {
    if (buckets_.size() >= kKept) {
      buckets_.removeIf([&](const auto& entry) { return Refilled(entry.value(), now) >= burst_; });
    }
    it = buckets_.insert(peer, Bucket{burst_, now});
  }
  Bucket& bucket = it.value();
  bucket.calls = Refilled(bucket, now);
  bucket.at = now;
  if (bucket.calls < 1.0) return false;
  bucket.calls -= 1.0;
  return true;
}

}  // namespace blrqt
