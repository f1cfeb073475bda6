#pragma once
// The engine's job system: a fixed pool of worker threads made with the engine, which runs jobs
// over index ranges and returns when every index is done. The calling thread works too, so one
// thread means no worker at all (a machine with one core). Nothing is allocated and no thread is
// made per job; between jobs the workers spin briefly, then sleep until the next one.
//
// A job's result must not depend on which thread ran which index: tasks write only what belongs
// to their own indices, and anything merged afterwards is merged in index order.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <type_traits>
#include <vector>

namespace engine {

class JobSystem {
 public:
  // `threads` counts the calling thread; 0 picks DefaultThreads().
  explicit JobSystem(int threads = 1);
  ~JobSystem();
  JobSystem(const JobSystem&) = delete;
  JobSystem& operator=(const JobSystem&) = delete;

  // Up to four threads, never more than the machine has: a phone has four fast cores at best, and
  // the work of a frame does not split finer than that with profit.
  static int DefaultThreads();
  static constexpr int kMaxThreads = 64;

  // Threads made at start, the caller's included.
  int threads() const { return static_cast<int>(workers_.size()) + 1; }
  // Threads that take part in jobs (1..threads()); the rest stay idle. For benchmarks that
  // compare worker counts on one pool.
  int active() const { return active_.load(std::memory_order_relaxed); }
  void SetActive(int threads);

  // fn(task) for every task in [0, tasks).
  template <class F>
  void Tasks(std::size_t tasks, F&& fn) {
    auto call = [](void* ctx, std::size_t task) { (*static_cast<std::remove_reference_t<F>*>(ctx))(task); };
    Run(tasks, call, &fn);
  }
  // fn(begin, end) over [0, count) in ranges of `grain` indices (the last may be shorter). The
  // ranges are the same whatever the number of threads.
  template <class F>
  void For(std::size_t count, std::size_t grain, F&& fn) {
    if (count == 0) return;
    if (grain == 0) grain = 1;
    Tasks((count + grain - 1) / grain, [&](std::size_t task) {
      const std::size_t begin = task * grain;
      fn(begin, begin + grain < count ? begin + grain : count);
    });
  }

 private:
  using Call = void (*)(void*, std::size_t);
  void Run(std::size_t tasks, Call call, void* ctx);
  // Claims and runs tasks of the open job until none is left.
  void Work();
  void WorkerLoop(int index);

  // The job. Its fields are written while no worker is inside: `state_` is odd while a job is
  // open, and the caller closes it and waits for `busy_` to drain before the next one.
  Call call_ = nullptr;
  void* ctx_ = nullptr;
  std::size_t tasks_ = 0;
  alignas(64) std::atomic<std::uint32_t> state_{0};
  alignas(64) std::atomic<std::size_t> next_{0};
  alignas(64) std::atomic<std::size_t> done_{0};
  alignas(64) std::atomic<int> busy_{0};
  std::atomic<std::uint32_t> wake_{0};
  std::atomic<int> sleepers_{0};
  std::atomic<bool> stop_{false};
  std::atomic<int> active_{1};
  bool running_ = false;  // a job runs: a job started from inside one runs inline
  std::vector<std::thread> workers_;
};

}  // namespace engine
