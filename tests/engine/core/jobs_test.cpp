// The job system on real threads: every index and every lane runs once, the caller works too,
// tasks start in order, a job started inside a job runs inline, and a job allocates nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "engine/core/alloc_counter.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/jobs.hpp"

using namespace engine;

namespace {

TEST(JobSystemTest, EveryIndexRunsOnceInTheSameRangesWhateverTheThreads) {
  struct Case {
    int threads;
    std::size_t count, grain;
  };
  for (const Case c : {Case{1, 1000, 7}, Case{2, 1000, 7}, Case{4, 1000, 7}, Case{4, 3, 1}, Case{4, 64, 64},
                       Case{4, 65, 64}, Case{3, 0, 5}, Case{4, 10, 0}}) {
    SCOPED_TRACE(testing::Message() << c.threads << " threads, " << c.count << " by " << c.grain);
    JobSystem jobs(c.threads);
    ASSERT_EQ(jobs.threads(), c.threads);
    std::vector<std::atomic<int>> hits(c.count);
    std::vector<std::size_t> rangeOf(c.count, 0);
    for (int round = 0; round < 50; ++round) {
      jobs.For(c.count, c.grain, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
          hits[i].fetch_add(1);
          rangeOf[i] = begin;
        }
      });
    }
    const std::size_t grain = c.grain ? c.grain : 1;
    for (std::size_t i = 0; i < c.count; ++i) {
      ASSERT_EQ(hits[i].load(), 50) << i;
      ASSERT_EQ(rangeOf[i], i / grain * grain) << i;
    }
  }
}

TEST(JobSystemTest, WorkersShareTheWorkAndTheCallerTakesPart) {
  JobSystem jobs(4);
  const auto caller = std::this_thread::get_id();
  std::atomic<int> byCaller{0}, byWorkers{0};
  std::vector<std::thread::id> who(400);
  jobs.Tasks(who.size(), [&](std::size_t i) {
    who[i] = std::this_thread::get_id();
    const bool mine = who[i] == caller;
    (mine ? byCaller : byWorkers).fetch_add(1);
    // Until the other side has a task, this one waits: on a busy machine a side that woke late
    // would otherwise find the lot done. Bounded, so a pool that never joins fails instead of hanging.
    const std::atomic<int>& other = mine ? byWorkers : byCaller;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (other.load() == 0 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  });
  EXPECT_GT(byCaller.load(), 0);
  std::sort(who.begin(), who.end());
  EXPECT_GT(std::unique(who.begin(), who.end()) - who.begin(), 1);

  // Limited to one thread, everything runs on the caller.
  jobs.SetActive(1);
  EXPECT_EQ(jobs.active(), 1);
  std::atomic<int> elsewhere{0};
  jobs.Tasks(1000, [&](std::size_t) { elsewhere += std::this_thread::get_id() != caller; });
  EXPECT_EQ(elsewhere.load(), 0);
  jobs.SetActive(99);
  EXPECT_EQ(jobs.active(), 4);
}

TEST(JobSystemTest, TasksAreClaimedInOrderSoATaskMayWaitForTheOnesBefore) {
  // Each task waits until every task before it is done: a chain through all threads, which only
  // finishes if no task is claimed before those ahead of it.
  for (const int threads : {1, 2, 4}) {
    SCOPED_TRACE(threads);
    JobSystem jobs(threads);
    for (int round = 0; round < 20; ++round) {
      std::atomic<std::uint32_t> finished{0};
      std::vector<std::uint32_t> order;
      order.reserve(200);
      jobs.Tasks(200, [&](std::size_t task) {
        for (std::uint32_t f = finished.load(); f < task; f = finished.load()) JobSystem::WaitWhile(finished, f);
        order.push_back(static_cast<std::uint32_t>(task));
        finished.fetch_add(1);
        finished.notify_all();
      });
      ASSERT_EQ(order.size(), 200u);
      for (std::uint32_t i = 0; i < 200; ++i) ASSERT_EQ(order[i], i);
    }
  }
}

TEST(JobSystemTest, EveryLaneRunsOnceAndALateThreadsLaneIsTakenByAnother) {
  struct Case {
    int threads, active;
    std::size_t lanes;
    bool busy;
  };
  // Two of four threads idle: the lanes of threads that never come still run. More lanes than
  // threads, and more than a lane set holds, run as tasks.
  for (const Case c : {Case{4, 4, 4, false}, Case{4, 4, 4, true}, Case{4, 2, 4, true}, Case{4, 1, 3, false},
                       Case{2, 2, 7, true}, Case{4, 4, JobSystem::kMaxLanes + 5, true}, Case{1, 1, 2, true}}) {
    SCOPED_TRACE(testing::Message() << c.threads << " threads, " << c.active << " active, " << c.lanes << " lanes"
                                    << (c.busy ? ", busy" : ""));
    JobSystem jobs(c.threads);
    jobs.SetActive(c.active);
    std::vector<std::atomic<int>> runs(c.lanes);
    std::vector<std::thread::id> who(c.lanes);
    for (int round = 0; round < 50; ++round) {
      std::optional<JobSystem::Busy> busy;
      if (c.busy) busy.emplace(jobs);
      jobs.Lanes(c.lanes, [&](std::size_t lane) {
        runs[lane].fetch_add(1);
        who[lane] = std::this_thread::get_id();
      });
    }
    std::set<std::thread::id> threads(who.begin(), who.end());
    EXPECT_LE(threads.size(), static_cast<std::size_t>(c.active));
    for (std::size_t lane = 0; lane < c.lanes; ++lane) EXPECT_EQ(runs[lane].load(), 50) << lane;
  }
  // Workers held awake and spinning still end with their pool.
  JobSystem jobs(4);
  {
    const JobSystem::Busy busy(jobs);
    jobs.Lanes(4, [](std::size_t) {});
  }
}

TEST(JobSystemTest, AJobInsideAJobRunsInlineAndJobsAllocateNothing) {
  JobSystem jobs(4);
  std::vector<int> sums(16, 0);
  auto run = [&] {
    jobs.Tasks(sums.size(), [&](std::size_t i) {
      int sum = 0;
      jobs.For(100, 10, [&](std::size_t b, std::size_t e) {
        for (std::size_t k = b; k < e; ++k) sum += static_cast<int>(k);
      });
      sums[i] = sum;
    });
  };
  run();  // the threads exist from the start; a warm-up changes nothing
  const AllocationScope scope;
  for (int round = 0; round < 100; ++round) run();
  EXPECT_EQ(scope.count(), 0u);
  for (int s : sums) EXPECT_EQ(s, 4950);
}

TEST(JobSystemTest, TheEngineMakesItsPoolFromItsOptions) {
  {
    Engine engine;  // one thread unless asked
    EXPECT_EQ(engine.jobs().threads(), 1);
  }
  EngineOptions o;
  o.workers = 0;  // the machine's choice
  Engine engine(o);
  EXPECT_EQ(engine.jobs().threads(), JobSystem::DefaultThreads());
  EXPECT_GE(JobSystem::DefaultThreads(), 1);
  EXPECT_LE(JobSystem::DefaultThreads(), 4);
}

}  // namespace
