/*
 * Each Next records its range, then takes from that range's own queue while it holds draws, and
 * otherwise from the shared queue.
 */
#include "sim/scripted_random.h"

#include <algorithm>

namespace sim {

void ScriptedRandom::Queue(std::deque<int> draws) {
  anyRange_.insert(anyRange_.end(), draws.begin(), draws.end());
}

void ScriptedRandom::Queue(int range, std::deque<int> draws) {
  std::deque<int>& queue = byRange_[range];
  queue.insert(queue.end(), draws.begin(), draws.end());
}

void ScriptedRandom::Clear() {
  anyRange_.clear();
  byRange_.clear();
  ranges.clear();
}

std::optional<int> ScriptedRandom::Next(int range) {
  ranges.push_back(range);
  auto own = byRange_.find(range);
  // An emptied range queue stays in the map but no longer counts: after Queue(7, {3}) and
  // Queue({1}), two draws of 7 give 3, then 1.
  std::deque<int>& queue = own != byRange_.end() && !own->second.empty() ? own->second : anyRange_;
  if (queue.empty()) return std::nullopt;
  const int draw = queue.front();
  queue.pop_front();
  return draw;
}

int ScriptedRandom::Count(int range) const {
  return static_cast<int>(std::count(ranges.begin(), ranges.end(), range));
}

}  // namespace sim
