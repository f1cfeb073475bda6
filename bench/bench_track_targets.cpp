// Cost of the endings on the small real ending scene of the target tests (tests/track):
//   CastleEnding: 90 % of a castle falls into the pit, it breaks, three fast shots hit the gold box,
//                 it opens, the 30 gems burst, 0.7 s of play, then the stage reset.
//   HordeEnding:  30 to 39 runners wake, run 3 s into the fall zone and fall, then the reset.
//   IdleFrames:   the same scene with nothing happening, for the frame's base cost.
//   EffectSpawns: one spawn of each of the 160 ring effects.
// Every case reports the allocations of its timed iterations (0 once warm).
#include <benchmark/benchmark.h>

#include "engine/core/alloc_counter.hpp"
#include "tests/track/targets_fixture.hpp"

using namespace ballgate;
using namespace engine;
using ballgate::testing::TargetWorld;

namespace {

void CastleEnding(TargetWorld& w) {
  w.PlayCastleEnding();
  w.Reset();
}

void HordeEnding(TargetWorld& w) {
  w.PlayHordeEnding();
  w.Reset();
}

template <void (*Ending)(TargetWorld&)>
void BM_Ending(benchmark::State& state) {
  TargetWorld w;
  w.Build();
  for (int i = 0; i < 10; ++i) Ending(w);  // every castle once; the pools at their peak
  AllocationScope scope;
  std::int64_t runs = 0;
  for (auto _ : state) {
    Ending(w);
    ++runs;
  }
  state.counters["allocs_per_run"] = static_cast<double>(scope.count()) / static_cast<double>(runs);
}

void BM_IdleFrames(benchmark::State& state) {
  TargetWorld w;
  w.Build();
  w.engine.Step(60);
  for (auto _ : state) w.engine.Frame();
}

void BM_EffectSpawns(benchmark::State& state) {
  TargetWorld w;
  w.Build();
  ParticleManager& fx = *ParticleManager::instance;
  auto spawnAll = [&] {
    for (int i = 0; i < 10; ++i) fx.SpawnEffect({0, 1, static_cast<float>(i)});
    for (int i = 0; i < 50; ++i) fx.SpawnBallEffect({0, 1, static_cast<float>(i)});
    for (int i = 0; i < 100; ++i) fx.SpawnBulletEffect({0, 1, static_cast<float>(i)});
  };
  spawnAll();
  w.engine.Step(30);
  AllocationScope scope;
  std::int64_t runs = 0;
  for (auto _ : state) {
    spawnAll();
    ++runs;
  }
  state.SetItemsProcessed(runs * 160);
  state.counters["allocs_per_run"] = static_cast<double>(scope.count()) / static_cast<double>(runs);
}

}  // namespace

BENCHMARK(BM_Ending<CastleEnding>)->Name("CastleEnding")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ending<HordeEnding>)->Name("HordeEnding")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleFrames)->Name("IdleFrames")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EffectSpawns)->Name("EffectSpawns")->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
