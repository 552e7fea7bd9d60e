// Random draws that a test dictates, for the simulated backend: queued for one range (7 for the
// interval command's index, 45 for the random clip) or for any range. A draw with nothing queued
// for it goes to the generator, as in the program.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <vector>

namespace sim {

class ScriptedRandom {
 public:
  // Queues draws for any range, after those already queued.
  void Queue(std::deque<int> draws);
  // Queues draws for that range only; a draw of that range takes them before those for any range.
  void Queue(int range, std::deque<int> draws);
  // Forgets what is queued and what was drawn.
  void Clear();

  // Records the draw's range and gives the next draw queued for it; nullopt when there is none.
  std::optional<int> Next(int range);

  // How many draws of that range were made, dictated or not.
  int Count(int range) const;
  // The range of every draw made, in order.
  std::vector<int> ranges;

 private:
  std::deque<int> anyRange_;
  std::map<int, std::deque<int>> byRange_;
};

}  // namespace sim
