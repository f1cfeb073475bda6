#include "engine/core/jobs.hpp"

#include <algorithm>
#include <bit>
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

JobSystem::Busy::Busy(JobSystem& jobs) : jobs_(jobs.workers_.empty() || jobs.active() == 1 ? nullptr : &jobs) {
  if (!jobs_) return;
  jobs_->busy_.fetch_add(1);
  jobs_->WakeSleepers();
}

JobSystem::Busy::~Busy() {
  if (jobs_) jobs_->busy_.fetch_sub(1);
}

// Wakes one sleeper, which wakes the next: each wake is a system call that can cost the caller
// tens of microseconds on a virtual machine, so the caller pays for one.
void JobSystem::WakeSleepers() {
  if (sleepers_.load() == 0) return;
  wake_.fetch_add(1);
  wake_.notify_one();
}

void JobSystem::SetActive(int threads) { active_.store(std::clamp(threads, 1, this->threads())); }

void JobSystem::Run(std::size_t tasks, Call call, void* ctx, bool lanes) {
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
  job.lanes.store(lanes, std::memory_order_relaxed);
  done_.store(0, std::memory_order_relaxed);
  ticket_.store(std::uint64_t(generation) << 32);  // publishes the job
  WakeSleepers();
  Work(generation, 0);
  for (std::uint32_t done = done_.load(std::memory_order_acquire); done != tasks; done = done_.load(std::memory_order_acquire)) {
    WaitWhile(done_, done);
  }
  running_ = false;
}

// A task of job `generation`: the next in order, or for lanes the thread's own lane if still
// free, else the first free one.
bool JobSystem::Claim(std::uint32_t generation, const Job& job, int self, std::uint32_t& task) {
  std::uint64_t ticket = ticket_.load(std::memory_order_acquire);
  for (;;) {
    if (std::uint32_t(ticket >> 32) != generation) return false;
    // Read after the ticket showed this job: its slot holds it.
    const std::uint32_t tasks = job.tasks.load(std::memory_order_relaxed);
    const bool lanes = job.lanes.load(std::memory_order_relaxed);
    const std::uint32_t low = std::uint32_t(ticket);
    std::uint32_t next;
    if (lanes) {
      const std::uint32_t all = tasks >= 32 ? ~0u : (1u << tasks) - 1u;
      const std::uint32_t free = all & ~low;
      if (free == 0) return false;
      const std::uint32_t own = static_cast<std::uint32_t>(self) < tasks ? 1u << self : 0u;
      task = (free & own) ? static_cast<std::uint32_t>(self) : static_cast<std::uint32_t>(std::countr_zero(free));
      next = low | (1u << task);
    } else {
      if (low >= tasks) return false;
      task = low;
      next = low + 1;
    }
    if (ticket_.compare_exchange_weak(ticket, (ticket & ~std::uint64_t(0xffffffffu)) | next, std::memory_order_acq_rel,
                                      std::memory_order_acquire)) {
      return true;
    }
  }
}

void JobSystem::Work(std::uint32_t generation, int self) {
  const Job& job = jobs_[generation & 1u];
  std::uint32_t task = 0;
  while (Claim(generation, job, self, task)) {
    // Claimed: the job cannot end before this task is done, so its slot stays as it is.
    job.call.load(std::memory_order_relaxed)(job.ctx.load(std::memory_order_relaxed), task);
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
      if (spin % 64 != 0) continue;
      if (stop_.load(std::memory_order_relaxed)) return;
      if (busy_.load(std::memory_order_relaxed) == 0 && std::chrono::steady_clock::now() > until) break;
    }
    if (now == seen) {
      // Nothing new: sleep until the next job, looking once more after saying so.
      const std::uint32_t w = wake_.load();
      sleepers_.fetch_add(1);
      if (generation(std::memory_order_seq_cst) == seen && busy_.load() == 0 && !stop_.load()) wake_.wait(w);
      if (sleepers_.fetch_sub(1) > 1) wake_.notify_one();
      continue;
    }
    seen = now;
    if (index < active_.load(std::memory_order_relaxed)) Work(now, index);
  }
}

}  // namespace engine
