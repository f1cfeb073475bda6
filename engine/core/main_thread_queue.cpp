/*
 * Collects calls under a lock and runs them outside it, so a call may itself post without
 * deadlock.
 */
#include "engine/core/main_thread_queue.hpp"

namespace engine {

MainThreadQueue::MainThreadQueue() {
  posted_.reserve(64);
  running_.reserve(64);
}

bool MainThreadQueue::Post(Call call) {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  posted_.push_back(std::move(call));
  return true;
}

void MainThreadQueue::Drain() {
  {
    std::lock_guard lock(mutex_);
    if (posted_.empty()) return;
    posted_.swap(running_);
  }
  for (Call& call : running_) call();
  running_.clear();
}

void MainThreadQueue::Close() {
  // Declared outside the locked block, so the dropped calls and their captures are destroyed after
  // the lock is released.
  std::vector<Call> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(posted_);
  }
  running_.clear();
}

std::size_t MainThreadQueue::pending() const {
  std::lock_guard lock(mutex_);
  return posted_.size();
}

}  // namespace engine
