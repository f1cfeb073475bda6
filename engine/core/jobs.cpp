#include "engine/core/jobs.hpp"

#include <algorithm>
#include <chrono>

namespace engine {

namespace {

// The jobs of one physics step follow each other closer than this; between steps (the rest of
// a frame) the workers sleep.
constexpr auto kSpinTime = std::chrono::microseconds(100);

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
  if (++generation_ == 0) generation_ = 1;  // 0 is "no job yet"
  const std::uint32_t generation = generation_;
  Job& job = jobs_[generation & 1u];
  job.call.store(call, std::memory_order_relaxed);
  job.ctx.store(ctx, std::memory_order_relaxed);
  job.tasks.store(static_cast<std::uint32_t>(tasks), std::memory_order_relaxed);
  done_.store(0, std::memory_order_relaxed);
  ticket_.store(std::uint64_t(generation) << 32);  // publishes the job
  if (sleepers_.load() > 0) {
    wake_.fetch_add(1);
    wake_.notify_all();
  }
  Work(generation);
  for (std::uint32_t done = done_.load(std::memory_order_acquire); done != tasks; done = done_.load(std::memory_order_acquire)) {
    WaitWhile(done_, done);
  }
  running_ = false;
}

void JobSystem::Work(std::uint32_t generation) {
  const Job& job = jobs_[generation & 1u];
  for (;;) {
    std::uint64_t ticket = ticket_.load(std::memory_order_acquire);
    do {
      if (std::uint32_t(ticket >> 32) != generation || std::uint32_t(ticket) >= job.tasks.load(std::memory_order_relaxed)) {
        return;
      }
    } while (!ticket_.compare_exchange_weak(ticket, ticket + 1, std::memory_order_acq_rel, std::memory_order_acquire));
    // Claimed: the job cannot end before this task is done, so its slot stays as it is.
    job.call.load(std::memory_order_relaxed)(job.ctx.load(std::memory_order_relaxed), std::uint32_t(ticket));
    Finished(job.tasks.load(std::memory_order_relaxed));
  }
}

// Each finished task counts; the last wakes the caller should it have gone to sleep.
void JobSystem::Finished(std::uint32_t tasks) {
  if (done_.fetch_add(1, std::memory_order_acq_rel) + 1 == tasks) done_.notify_all();
}

void JobSystem::WorkerLoop(int index) {
  std::uint32_t seen = 0;
  auto generation = [&](std::memory_order order) { return std::uint32_t(ticket_.load(order) >> 32); };
  while (!stop_.load(std::memory_order_relaxed)) {
    std::uint32_t now = generation(std::memory_order_acquire);
    const auto until = std::chrono::steady_clock::now() + kSpinTime;
    for (unsigned spin = 1; now == seen; ++spin) {
      Pause();
      now = generation(std::memory_order_acquire);
      if (spin % 64 == 0 && std::chrono::steady_clock::now() > until) break;
    }
    if (now == seen) {
      // Nothing new: sleep until the next job, looking once more after saying so.
      const std::uint32_t w = wake_.load();
      sleepers_.fetch_add(1);
      if (generation(std::memory_order_seq_cst) == seen && !stop_.load()) wake_.wait(w);
      sleepers_.fetch_sub(1);
      continue;
    }
    seen = now;
    if (index < active_.load(std::memory_order_relaxed)) Work(now);
  }
}

}  // namespace engine
