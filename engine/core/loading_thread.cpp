#include "engine/core/loading_thread.hpp"

#include "engine/core/alloc_counter.hpp"

namespace engine {

LoadingThread::~LoadingThread() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    dropped.swap(queue_);
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void LoadingThread::Post(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
    if (!thread_.joinable()) thread_ = std::thread([this] { Loop(); });
  }
  wake_.notify_one();
}

std::size_t LoadingThread::pending() const {
  std::lock_guard lock(mutex_);
  return queue_.size() + running_;
}

void LoadingThread::Loop() {
  // Its allocations are the load's, not those of the frames running beside it.
  StopCountingThisThread();
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
    if (stop_) return;
    std::function<void()> work = std::move(queue_.front());
    queue_.pop_front();
    ++running_;
    lock.unlock();
    work();
    work = nullptr;  // its captures go before the next piece begins
    lock.lock();
    --running_;
  }
}

}  // namespace engine
