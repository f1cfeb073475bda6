#include "engine/core/jobs.hpp"

#include <algorithm>
#include <chrono>

namespace engine {

namespace {

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
  asm volatile("yield");
#endif
}

// The jobs of one physics step follow each other closer than this; between steps (the rest of
// a frame) the workers sleep.
constexpr auto kSpinTime = std::chrono::microseconds(200);

}  // namespace

int JobSystem::DefaultThreads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(cores, 1u, 4u));
}

JobSystem::JobSystem(int threads) {
  if (threads <= 0) threads = DefaultThreads();
  threads = std::min(threads, kMaxThreads);
  active_.store(threads, std::memory_order_relaxed);
  workers_.reserve(static_cast<std::size_t>(threads - 1));
  for (int i = 1; i < threads; ++i) workers_.emplace_back([this, i] { WorkerLoop(i); });
}

JobSystem::~JobSystem() {
  stop_.store(true);
  wake_.fetch_add(1);
  wake_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void JobSystem::SetActive(int threads) { active_.store(std::clamp(threads, 1, this->threads())); }

void JobSystem::Run(std::size_t tasks, Call call, void* ctx) {
  if (tasks == 0) return;
  if (tasks == 1 || running_ || active_.load(std::memory_order_relaxed) == 1) {
    for (std::size_t i = 0; i < tasks; ++i) call(ctx, i);
    return;
  }
  running_ = true;
  call_ = call;
  ctx_ = ctx;
  tasks_ = tasks;
  next_.store(0, std::memory_order_relaxed);
  done_.store(0, std::memory_order_relaxed);
  const std::uint32_t open = state_.load(std::memory_order_relaxed) + 1;
  state_.store(open);
  if (sleepers_.load() > 0) {
    wake_.fetch_add(1);
    wake_.notify_all();
  }
  Work();
  while (done_.load(std::memory_order_acquire) != tasks) CpuRelax();
  // Closed, and nobody left inside, before the fields are written again.
  state_.store(open + 1);
  while (busy_.load() != 0) CpuRelax();
  running_ = false;
}

void JobSystem::Work() {
  for (;;) {
    const std::size_t task = next_.fetch_add(1, std::memory_order_relaxed);
    if (task >= tasks_) return;
    call_(ctx_, task);
    done_.fetch_add(1, std::memory_order_release);
  }
}

void JobSystem::WorkerLoop(int index) {
  std::uint32_t seen = 0;
  auto fresh = [&](std::uint32_t s) { return (s & 1u) != 0 && s != seen; };
  while (!stop_.load(std::memory_order_relaxed)) {
    std::uint32_t state = state_.load(std::memory_order_acquire);
    const auto until = std::chrono::steady_clock::now() + kSpinTime;
    for (unsigned spin = 1; !fresh(state); ++spin) {
      CpuRelax();
      state = state_.load(std::memory_order_acquire);
      if (spin % 64 == 0 && std::chrono::steady_clock::now() > until) break;
    }
    if (!fresh(state)) {
      // Nothing new: sleep until the next job, looking once more after saying so.
      const std::uint32_t w = wake_.load();
      sleepers_.fetch_add(1);
      if (!fresh(state_.load()) && !stop_.load()) wake_.wait(w);
      sleepers_.fetch_sub(1);
      continue;
    }
    seen = state;
    if (index >= active_.load(std::memory_order_relaxed)) continue;
    busy_.fetch_add(1);
    if (state_.load() == state) Work();
    busy_.fetch_sub(1);
  }
}

}  // namespace engine
