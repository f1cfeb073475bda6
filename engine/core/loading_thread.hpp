#pragma once
// The thread of background scene loads: one per engine, started with its first piece of work,
// doing the work in the order it was handed over. Work never touches engine objects or the log
// (see scene_build.hpp); it only hands its results back.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace engine {

class LoadingThread {
 public:
  LoadingThread() = default;
  // Drops the work not yet begun and waits for the piece under way.
  ~LoadingThread();
  LoadingThread(const LoadingThread&) = delete;
  LoadingThread& operator=(const LoadingThread&) = delete;

  void Post(std::function<void()> work);
  // Pieces handed over and not finished.
  std::size_t pending() const;

 private:
  void Loop();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::size_t running_ = 0;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace engine
