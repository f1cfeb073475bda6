// Frame cost of the engine core: 2000 behaviours updating and 1000 routines looping on Wait(0.05).
#include <benchmark/benchmark.h>

#include "bench/spinner.hpp"
#include "engine/core/alloc_counter.hpp"
#include "engine/core/engine.hpp"

using namespace engine;

namespace {
// A routine that does almost nothing per turn, so the cost measured is mostly that of resuming it.
class Looper : public Behaviour {
 public:
  int ticks = 0;
  void Start() override { StartRoutine(Loop()); }
  Routine Loop() {
    // One Wait shared by all the loopers, built once.
    static const Wait wait{0.05f};
    while (true) {
      ++ticks;
      // The endless loop relies on this suspension; without it the routine would never hand
      // control back.
      co_await wait;
    }
  }
};

void BM_EngineFrame(benchmark::State& state) {
  Engine engine;
  auto& root = CreateGameObject("root");
  for (int i = 0; i < 2000; ++i) CreateGameObject("spinner", &root.transform()).AddComponent<benchkit::Spinner>();
  for (int i = 0; i < 1000; ++i) CreateGameObject("looper", &root.transform()).AddComponent<Looper>();
  engine.Step(120);  // warm up: starts, pools, lists
  std::uint64_t frames = 0;
  // Opened after the warm-up, so allocations made while pools and lists grow are not counted.
  AllocationScope allocs;
  for (auto _ : state) {
    engine.Frame();
    ++frames;
  }
  state.counters["allocs_per_frame"] = engine::AllocationsPer(static_cast<double>(allocs.count()), static_cast<double>(frames));
  // The 2000 spinners plus the 1000 loopers created above.
  state.counters["behaviours"] = 3000;
}
BENCHMARK(BM_EngineFrame)->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
