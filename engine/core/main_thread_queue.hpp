#pragma once
// Calls that any thread may post and the main thread runs: the engine drains the queue once per
// frame at the start of the platform step, in the order the calls were posted. One short lock
// guards the hand-over; the main thread swaps two vectors that keep their room, so draining in
// steady state allocates nothing. A call posted while the queue drains runs in the next frame.
// Once the engine has ended, posts are dropped.
#include <cstddef>
#include <mutex>
#include <vector>

#include "engine/core/function.hpp"

namespace engine {

class MainThreadQueue {
 public:
  using Call = Function<void(), 64>;

  MainThreadQueue();
  MainThreadQueue(const MainThreadQueue&) = delete;
  MainThreadQueue& operator=(const MainThreadQueue&) = delete;

  // Any thread. False when the queue is closed (its engine has ended).
  bool Post(Call call);
  // The main thread: runs the calls posted so far.
  void Drain();
  // The main thread: drops what is pending and refuses later posts.
  void Close();
  std::size_t pending() const;

 private:
  mutable std::mutex mutex_;
  std::vector<Call> posted_;   // guarded by mutex_
  std::vector<Call> running_;  // main thread only
  bool closed_ = false;        // guarded by mutex_
};

}  // namespace engine
