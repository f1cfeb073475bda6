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

  // While a Busy lives, the workers stay awake and spin between jobs. A run of jobs with short
  // gaps of the caller's own work (a physics step) wakes them once, at its start, while the
  // caller still works alone; otherwise each job after a gap would wait for its threads to wake.
  // Spinning threads slow a caller that shares a core with one, so it should span the run and
  // no more.
  class Busy {
   public:
    explicit Busy(JobSystem& jobs);
    ~Busy();
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

   private:
    JobSystem* jobs_;  // none: the pool works alone
  };

  // fn(task) for every task in [0, tasks).
  template <class F>
  void Tasks(std::size_t tasks, F&& fn) {
    auto call = [](void* ctx, std::size_t task) { (*static_cast<std::remove_reference_t<F>*>(ctx))(task); };
    Run(tasks, call, &fn, false);
  }
  // fn(lane) for every lane in [0, lanes): lane i runs on thread i (the caller is thread 0) when
  // that thread comes in time, so the lanes of consecutive jobs keep their data in one core's
  // cache; a thread done with its own lane takes one whose thread is late. A lane must not wait
  // for another to start: it may be run after it. More lanes than kMaxLanes run as Tasks.
  template <class F>
  void Lanes(std::size_t lanes, F&& fn) {
    auto call = [](void* ctx, std::size_t lane) { (*static_cast<std::remove_reference_t<F>*>(ctx))(lane); };
    Run(lanes, call, &fn, lanes <= kMaxLanes);
  }
  static constexpr std::size_t kMaxLanes = 32;

  // Returns once `word` no longer holds `value`: spins a moment (the usual case within a step),
  // then sleeps until whoever changes it notifies, so on a busy machine a thread that waits
  // gives its core to the one it waits for.
  static void WaitWhile(const std::atomic<std::uint32_t>& word, std::uint32_t value) {
    for (int spin = 0; spin < kSpinsBeforeSleep; ++spin) {
      if (word.load(std::memory_order_acquire) != value) return;
      Pause();
    }
    while (word.load(std::memory_order_acquire) == value) word.wait(value, std::memory_order_acquire);
  }
  static constexpr int kSpinsBeforeSleep = 2000;

  // What a thread does while it waits for another.
  static void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
    asm volatile("yield");
#endif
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
  void Run(std::size_t tasks, Call call, void* ctx, bool lanes);
  // Claims and runs tasks of job `generation` until none is left; `self` is the thread's index.
  void Work(std::uint32_t generation, int self);
  struct Job;
  bool Claim(std::uint32_t generation, const Job& job, int self, std::uint32_t& task);
  void WorkerLoop(int index);
  void Finished(std::uint32_t tasks);
  void WakeSleepers();

  // A job lives in the slot of its generation's parity, so the next one is written while a late
  // thread may still look at the last. `ticket_` holds the generation and the next task (for
  // lanes, the set of lanes taken): a task is claimed by moving it on, which fails once the job
  // is over, so no thread ever runs a task of a job it did not see, and nobody waits for a
  // thread that has nothing claimed.
  struct Job {
    std::atomic<Call> call{nullptr};
    std::atomic<void*> ctx{nullptr};
    std::atomic<std::uint32_t> tasks{0};
    std::atomic<bool> lanes{false};
  };
  Job jobs_[2];
  alignas(64) std::atomic<std::uint64_t> ticket_{0};
  alignas(64) std::atomic<std::uint32_t> done_{0};
  alignas(64) std::atomic<std::uint32_t> wake_{0};
  std::atomic<int> sleepers_{0};
  std::atomic<int> busy_{0};  // Busy holds
  std::atomic<bool> stop_{false};
  std::atomic<int> active_{1};
  std::uint32_t generation_ = 0;
  bool running_ = false;  // a job runs: a job started from inside one runs inline
  std::vector<std::thread> workers_;
};

}  // namespace engine
