// Frame cost of the tween system: 500 tweens of every kind running, each restarted from its own
// completion callback, so the pool recycles slots every frame.
#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <vector>

#include "engine/core/alloc_counter.hpp"
#include "engine/core/engine.hpp"
#include "engine/tween/shortcuts.hpp"
#include "engine/tween/tween_system.hpp"

using namespace engine;

namespace {

// A multiple of five, which gives 100 runners of each kind.
constexpr int kTweens = 500;
const std::array<Vector3, 4> kPath{Vector3(1, 0, 0), Vector3(1, 1, 0), Vector3(0, 1, 1), Vector3(0, 0, 0)};

// The completion callback keeps a pointer to the runner, so a runner must stay at its address
// while its tween lives. The vector is sized once and never grows for that reason.
struct Runner {
  Transform* transform = nullptr;
  MaterialPtr material;
  int kind = 0;
  int restarts = 0;

  void Restart() {
    ++restarts;
    // Cycles through 0.05 to 0.30 s by kind and restart count, so completions are spread over the
    // frames instead of coming in one burst. Kind 7 on its first start gives 8 % 6 = 2, which is
    // 0.15 s.
    const float seconds = 0.05f + 0.05f * static_cast<float>((kind + restarts) % 6);
    tween::Tween t;
    switch (kind % 5) {
      case 0:
        t = tween::LocalPosition(*transform, Vector3(static_cast<float>(restarts % 3), 1, 2), seconds);
        break;
      case 1:
        t = tween::LocalRotation(*transform, Vector3(0, static_cast<float>(restarts % 4) * 90.f, 0), seconds);
        break;
      case 2:
        // All 100 runners of this kind drive the one shared material at the same time. The count
        // is raised before this point, so the first target is white and the next black.
        t = tween::BlendableMaterialColor(material, "_EmissionColor", restarts % 2 ? Color::White() : Color::Black(),
                                          seconds);
        break;
      case 3:
        t = tween::LocalPath(*transform, kPath, seconds).SetEase(tween::Ease::Linear);
        break;
      default:
        t = tween::ShakeRotation(*transform, seconds, {10, 10, 10}, 20, 20, true);
        break;
    }
    // Completion calls Restart again, which makes a new tween from inside the old one's callback.
    // This keeps the number of running tweens steady without any work in the timed loop.
    t.SetLoops(2, tween::LoopType::Yoyo).OnComplete([this] { Restart(); });
  }
};

void BM_TweenFrame(benchmark::State& state) {
  Engine engine;
  auto& tweens = engine.AddSystem<tween::TweenSystem>();
  auto material = std::make_shared<Material>("glow");
  std::vector<Runner> runners(kTweens);
  for (int i = 0; i < kTweens; ++i) {
    // The runner is filled in place before Restart, because Restart reads its fields and hands out
    // its address.
    runners[static_cast<std::size_t>(i)] = {&CreateGameObject("runner").transform(), material, i, 0};
    runners[static_cast<std::size_t>(i)].Restart();
  }
  engine.Step(240);  // warm up: every kind has cycled through its slots
  int before = 0;
  // Summed after the warm-up, so the difference taken at the end counts only restarts in the timed
  // frames.
  for (const Runner& r : runners) before += r.restarts;
  std::uint64_t frames = 0;
  AllocationScope allocs;
  for (auto _ : state) {
    engine.Frame();
    ++frames;
  }
  // Read before any counter is set, since adding entries to the counter map allocates as well.
  const double allocations = static_cast<double>(allocs.count());
  int after = 0;
  for (const Runner& r : runners) after += r.restarts;
  state.counters["allocs_per_frame"] = engine::AllocationsPer(allocations, static_cast<double>(frames));
  state.counters["tweens"] = tweens.activeCount();
  state.counters["restarts_per_frame"] = frames ? static_cast<double>(after - before) / static_cast<double>(frames) : 0;
  state.counters["pool"] = tweens.poolSize();
}
BENCHMARK(BM_TweenFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
