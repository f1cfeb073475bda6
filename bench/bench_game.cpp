// The game's own frame work (logic, physics, UI; no drawing) with the ball pool's 1000 balls in
// play, on the real game scene. The stage is scripted: an 8-segment track whose first four
// segments are rings of multiply gates (two half-ring X5 gates, so the stream passes one whatever
// the turn), so five starting balls reach the pool's 1000 within four segments; the autoplay
// bot plays it through injected input as in a run (its own work is not timed).
//   Rolling: 600 frames of rolling with about 1000 balls on the track.
//   Firing:  600 frames from the first tap on, the cannon loaded with every ball at the goal.
// Each on 1 and on 4 threads of the engine's job system (`workers:N`).
// Counters: median_us, p99_us, max_us of Engine::lastFrameMicros(); allocs_per_frame over the
// timed frames; warmup_allocs in the frames of play before them (the pools growing to their
// first peak); balls, the mean live-ball count.
#include <benchmark/benchmark.h>

#include <chrono>

#include "app/run_report.hpp"
#include "game/ball_pooling_manager.hpp"
#include "tests/app/bot_world.hpp"

using namespace ballgate;
using namespace engine;

namespace {

LevelData ScriptedLevel() {
  LevelLoad load = LoadLevelData(DefaultAssetsDir());  // the castles; every slot is replaced
  if (!load) std::abort();
  LevelData level = *load.data;
  level.slots.resize(LevelData::kSlots);
  for (int s = 0; s < LevelData::kSlots; ++s) {
    SegmentTemplate t;
    if (s == 0) t.pushers.push_back({4.5f, 0.f});
    if (s < 4) {
      WallGroupData ring;
      ring.z = 9.f;
      for (float angle : {0.f, 180.f}) {
        GateData g;
        g.kind = WallState::State::multiply;
        g.number = 5;
        g.level = s;
        g.angle = angle;
        g.width = 180.f;
        ring.gates.push_back(g);
      }
      t.groups.push_back(ring);
    }
    level.slots[static_cast<std::size_t>(s)].templates.assign(LevelData::kTemplates, t);
  }
  return level;
}

struct ScriptedLevelHolder {
  LevelData level = ScriptedLevel();  // outlives the scene built from it
};

// A pool of four threads; each benchmark uses as many as it says.
engine::EngineOptions FourThreads() {
  engine::EngineOptions o;
  o.workers = 4;
  return o;
}

struct GameWorld : ScriptedLevelHolder, testkit::BotWorld {
  GameWorld() : testkit::BotWorld(level, 1, 0, FourThreads()) {}  // eight segments
  int balls() const { return BallPoolingManager::instance->GetTotalBallCount(); }
};

// The frames are timed on `workers` threads of the engine's job system (the argument); the
// play up to them does not depend on it.
template <class Setup>
void TimeFrames(benchmark::State& state, GameWorld& w, Setup setup) {
  if (!setup()) {
    state.SkipWithError("the scripted stage did not get there");
    return;
  }
  w.engine.jobs().SetActive(static_cast<int>(state.range(0)));
  const std::uint64_t warmup = w.allocs;
  w.allocs = 0;
  app::FrameHistogram micros;
  double balls = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    w.Step();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    micros.Add(w.engine.lastFrameMicros());
    balls += w.balls();
  }
  const app::FrameStats stats = micros.Stats();
  const double frames = static_cast<double>(micros.count());
  state.counters["median_us"] = stats.median;
  state.counters["p99_us"] = stats.p99;
  state.counters["max_us"] = stats.max;
  state.counters["allocs_per_frame"] = static_cast<double>(w.allocs) / frames;
  state.counters["warmup_allocs"] = static_cast<double>(warmup);
  state.counters["balls"] = balls / frames;
}

void BM_Rolling(benchmark::State& state) {
  GameWorld w;
  TimeFrames(state, w, [&] { return w.PlayUntil([&] { return w.balls() >= BallPoolingManager::kBallPoolSize; }); });
}

void BM_Firing(benchmark::State& state) {
  GameWorld w;
  TimeFrames(state, w, [&] { return w.PlayUntil([&] { return w.view.firing(); }); });
}

}  // namespace

BENCHMARK(BM_Rolling)->ArgName("workers")->Arg(1)->Arg(4)->Iterations(600)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Firing)->ArgName("workers")->Arg(1)->Arg(4)->Iterations(600)->UseManualTime()->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
