// The game scene's background load behind the splash, as a player sees it: the app's systems
// (headless), the real clock paced at 60 frames a second, the splash scene started as the app
// starts it, run until the splash canvas is gone. One iteration is one launch.
// Counters (microseconds of Engine::lastFrameMicros(), the frame's own work):
//   load_max_us      the longest frame from the first one to the frame the game scene is built
//   held_max_us      the longest frame from then until the hand-over (the logo still showing)
//   handover_us      the frame the game scene activates in (its objects wake; the physics world
//                    takes in what is shown); handover_cpu_us, its thread CPU time
//   fade_max_us      the longest frame after it while the canvas fades out on top of the game
//   cpu_max_us       the most thread CPU time of one of those frames (the machine's other work
//                    left out: on a busy machine a frame's wall time includes waiting for a core)
//   over_8ms         frames of the load (to the hand-over) whose own work exceeded 8 ms
//   load_ms          the load's wall time, first frame of its build to built
//   load_frames      frames that worked on it; slice_max_us, the most one frame spent on it
//   shown_s          when the game scene was shown (seconds since start-up)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <time.h>
#include <cstdio>
#include <cstdlib>

#include "app/engine_setup.hpp"
#include "app/game_app.hpp"
#include "engine/core/alloc_counter.hpp"
#include "engine/core/time.hpp"
#include "shell/quillon_splash.hpp"

namespace {

double ThreadCpuMicros() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

struct Launch {
  double loadMax = 0, heldMax = 0, handover = 0, fadeMax = 0;
  double cpuMax = 0;       // thread CPU time of the longest frame up to the hand-over
  double handoverCpu = 0;  // and of the hand-over
  int over8ms = 0;
  double loadMs = 0, sliceMax = 0, shownAt = 0;
  std::uint64_t loadFrames = 0;
  double wallSeconds = 0;
};

Launch RunLaunch() {
  engine::EngineOptions eo;
  eo.virtualClock = false;
  eo.seed = 1;
  engine::Engine e(eo);
  app::SetupOptions setup;
  setup.display = app::Display::None;
  app::AddStandardSystems(e, setup);
  engine::Application::targetFrameRate = 60;
  const auto start = std::chrono::steady_clock::now();
  app::StartGame(e, {});
  engine::Ref<Quillon::QuillonSplash> splash(e.FindObjectOfType<Quillon::QuillonSplash>());

  Launch r;
  const auto frame = std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(1.0 / 60));
  auto next = std::chrono::steady_clock::now();
  bool activated = false;
  for (int f = 0; f < 60 * 30 && splash; ++f) {
    const double cpu0 = ThreadCpuMicros();
    e.Frame();
    const double cpu = ThreadCpuMicros() - cpu0;
    const double us = e.lastFrameMicros();
    const engine::SceneLoadStats& load = e.lastSceneLoad();
    if (!activated && load.activatedAt >= 0) {
      activated = true;
      r.handover = us;
      r.handoverCpu = cpu;
    } else if (activated) {
      r.fadeMax = std::max(r.fadeMax, us);
    } else {
      // The frame the scene is built in is the load's last.
      const bool held = load.builtAt >= 0 && load.builtAt < engine::Time::unscaledTime;
      double& longest = held ? r.heldMax : r.loadMax;
      longest = std::max(longest, us);
      r.cpuMax = std::max(r.cpuMax, cpu);
      r.over8ms += us > 8000.0;
    }
    next += frame;
    std::this_thread::sleep_until(next);
  }
  const engine::SceneLoadStats& load = e.lastSceneLoad();
  r.loadMs = load.wallSeconds * 1000.0;
  r.loadFrames = load.frames;
  r.sliceMax = load.longestSliceMicros;
  r.shownAt = load.activatedAt;
  r.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return r;
}

void BM_GameSceneLoadsBehindTheSplash(benchmark::State& state) {
  Launch worst;
  for (auto _ : state) {
    const Launch r = RunLaunch();
    state.SetIterationTime(r.wallSeconds);
    worst.loadMax = std::max(worst.loadMax, r.loadMax);
    worst.heldMax = std::max(worst.heldMax, r.heldMax);
    worst.handover = std::max(worst.handover, r.handover);
    worst.cpuMax = std::max(worst.cpuMax, r.cpuMax);
    worst.handoverCpu = std::max(worst.handoverCpu, r.handoverCpu);
    worst.fadeMax = std::max(worst.fadeMax, r.fadeMax);
    worst.over8ms += r.over8ms;
    worst.loadMs = std::max(worst.loadMs, r.loadMs);
    worst.sliceMax = std::max(worst.sliceMax, r.sliceMax);
    worst.loadFrames = std::max(worst.loadFrames, r.loadFrames);
    worst.shownAt = std::max(worst.shownAt, r.shownAt);
  }
  state.counters["load_max_us"] = worst.loadMax;
  state.counters["held_max_us"] = worst.heldMax;
  state.counters["cpu_max_us"] = worst.cpuMax;
  state.counters["handover_us"] = worst.handover;
  state.counters["handover_cpu_us"] = worst.handoverCpu;
  state.counters["fade_max_us"] = worst.fadeMax;
  state.counters["over_8ms"] = worst.over8ms;
  state.counters["load_ms"] = worst.loadMs;
  state.counters["load_frames"] = static_cast<double>(worst.loadFrames);
  state.counters["slice_max_us"] = worst.sliceMax;
  state.counters["shown_s"] = worst.shownAt;
}
BENCHMARK(BM_GameSceneLoadsBehindTheSplash)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
