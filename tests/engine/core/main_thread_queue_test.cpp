// Calls handed to the main thread from other threads: run in the platform step, in each poster's
// order, never before; without allocating in steady state; dropped once the engine has ended.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/core/alloc_counter.hpp"
#include "engine/core/engine.hpp"

using namespace engine;

namespace {
class FrameSpy : public System {
 public:
  int platformSteps = 0;
  void OnPlatformEvents() override { ++platformSteps; }
};
}  // namespace

TEST(MainThreadQueueTest, PostsFromOtherThreadsRunOnTheMainThreadInOrder) {
  Engine e;
  auto& spy = e.AddSystem<FrameSpy>();
  const std::thread::id main = std::this_thread::get_id();
  constexpr int kThreads = 4, kPosts = 200;
  std::vector<std::vector<int>> seen(kThreads);
  int offMain = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t, queue = e.mainThreadQueue()] {
      for (int i = 0; i < kPosts; ++i) {
        queue->Post([&, t, i] {
          seen[static_cast<std::size_t>(t)].push_back(i);
          offMain += std::this_thread::get_id() != main;
        });
      }
    });
  }
  for (auto& t : threads) t.join();
  for (const auto& s : seen) EXPECT_TRUE(s.empty()) << "nothing runs before a frame";
  EXPECT_EQ(e.mainThreadQueue()->pending(), static_cast<std::size_t>(kThreads * kPosts));
  e.Frame();
  EXPECT_EQ(spy.platformSteps, 1);
  EXPECT_EQ(offMain, 0);
  for (const auto& s : seen) {
    ASSERT_EQ(s.size(), static_cast<std::size_t>(kPosts));
    for (int i = 0; i < kPosts; ++i) EXPECT_EQ(s[static_cast<std::size_t>(i)], i);
  }

  // A call posted while the queue drains waits for the next frame.
  int later = 0;
  e.mainThreadQueue()->Post([&] { e.mainThreadQueue()->Post([&] { ++later; }); });
  e.Frame();
  EXPECT_EQ(later, 0);
  e.Frame();
  EXPECT_EQ(later, 1);

  // Steady state: posting and draining allocate nothing.
  int ran = 0;
  {
    AllocationScope allocs;
    for (int frame = 0; frame < 10; ++frame) {
      for (int i = 0; i < 8; ++i) e.mainThreadQueue()->Post([&ran] { ++ran; });
      e.Frame();
    }
    EXPECT_EQ(allocs.count(), 0u);
  }
  EXPECT_EQ(ran, 80);
}

TEST(MainThreadQueueTest, AfterTheEngineEndsPostsAreDropped) {
  std::shared_ptr<MainThreadQueue> queue;
  int ran = 0;
  {
    Engine e;
    queue = e.mainThreadQueue();
    queue->Post([&] { ++ran; });  // never drained: the engine ends first
  }
  EXPECT_FALSE(queue->Post([&] { ++ran; }));
  EXPECT_EQ(queue->pending(), 0u);
  EXPECT_EQ(ran, 0);
}
