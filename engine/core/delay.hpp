#pragma once
// Delays that belong to no behaviour, for class-wide modules: the call runs on the main thread
// after Update in the first frame at which the given seconds of real time (unscaled, so an
// interstitial's time scale of 0 does not hold it; virtual in headless runs) have passed.
// Pending delays are dropped when their engine ends.
#include <cstdint>
#include <vector>

#include "engine/core/function.hpp"

namespace engine {

using DelayedAction = Function<void(), 48>;

class Delays {
 public:
  Delays() { entries_.reserve(64); }
  // Returns an id for Cancel (never 0).
  std::uint64_t Schedule(double due, DelayedAction action);
  bool Cancel(std::uint64_t id);
  // Runs every action due at `now`, in the order scheduled; actions scheduled meanwhile wait
  // for a later pass unless they are due already.
  void Run(double now);
  std::size_t pending() const { return entries_.size(); }
  void Clear() { entries_.clear(); }

 private:
  struct Entry {
    std::uint64_t id;
    double due;
    DelayedAction action;
  };
  std::vector<Entry> entries_;
  std::uint64_t nextId_ = 1;
};

// On the running engine's real-time clock.
std::uint64_t DelayRealtime(double seconds, DelayedAction action);
bool CancelDelay(std::uint64_t id);

}  // namespace engine
