// Cost of the HUD: building it (the sprites are painted in code), a frame of the ending screen
// with the multiplier sweeping and the reticle following its aim point, and a frame with a test
// ad of the mediation SDK on screen (its countdown and bar running).
#include <benchmark/benchmark.h>

#include "engine/core/alloc_counter.hpp"
#include "engine/core/engine.hpp"
#include "engine/input/input.hpp"
#include "engine/render/camera.hpp"
#include "engine/tween/tween_system.hpp"
#include "engine/ui/ui_system.hpp"
#include "monetization/ads_manager.hpp"
#include "presentation/hud_builder.hpp"
#include "sdk/mediation.hpp"

using namespace ballgate;
using namespace engine;

namespace {

void BM_BuildHud(benchmark::State& state) {
  Engine engine;
  engine.AddSystem<InputSystem>();
  engine.AddSystem<UISystem>();
  engine.AddSystem<tween::TweenSystem>();
  for (auto _ : state) {
    UIManager& ui = BuildHud();
    benchmark::DoNotOptimize(&ui);
    state.PauseTiming();
    Destroy(ui.gameObject());
    engine.Frame();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BuildHud)->Unit(benchmark::kMillisecond);

void BM_EndingFrame(benchmark::State& state) {
  Engine engine;
  engine.AddSystem<InputSystem>();
  engine.AddSystem<UISystem>();
  engine.AddSystem<tween::TweenSystem>();
  CreateGameObject("Camera").AddComponent<Camera>();
  Transform& aim = CreateGameObject("Aim").transform();
  aim.SetPosition({0, 1, 20});
  UIManager& ui = BuildHud(&aim);
  CreateGameObject("Ads").AddComponent<AdsManager>();
  engine.Step(2);
  ui.OnEndingSet();
  engine.StepSeconds(1.5);
  std::uint64_t frames = 0;
  AllocationScope allocs;
  for (auto _ : state) {
    aim.SetPosition({0.001f * static_cast<float>(frames % 1000), 1, 20});
    engine.Frame();
    ++frames;
  }
  state.counters["allocs_per_frame"] =
      benchmark::Counter(engine::AllocationsPer(static_cast<double>(allocs.count()), static_cast<double>(frames)));
}
BENCHMARK(BM_EndingFrame)->Unit(benchmark::kMicrosecond);

// Arg 0: an interstitial card, 1: a rewarded video card, each shown once and kept on screen.
void BM_TestAdFrame(benchmark::State& state) {
  Engine engine;
  engine.AddSystem<InputSystem>();
  engine.AddSystem<UISystem>();
  engine.AddSystem<tween::TweenSystem>();
  BuildHud();
  mediation::TestNetworkSettings network;
  network.loadSeconds = 0;
  network.fill = 1;
  network.displayFailure = 0;
  using mediation::MediationSdk;
  MediationSdk::Configure(network);
  MediationSdk::SetSdkKey(AdsManager::SdkKey());
  MediationSdk::InitializeSdk();
  engine.Step(2);
  const bool rewarded = state.range(0) == 1;
  if (rewarded) {
    MediationSdk::LoadRewardedAd("rv-unit");
  } else {
    MediationSdk::LoadInterstitial("is-unit");
  }
  engine.Step(2);
  if (rewarded) {
    MediationSdk::ShowRewardedAd("rv-unit");
  } else {
    MediationSdk::ShowInterstitial("is-unit");
  }
  engine.Step(2);
  std::uint64_t frames = 0;
  AllocationScope allocs;
  for (auto _ : state) {
    engine.Frame();
    ++frames;
  }
  if (!MediationSdk::IsShowingFullscreenAd()) state.SkipWithError("the test ad is not on screen");
  state.counters["allocs_per_frame"] =
      benchmark::Counter(engine::AllocationsPer(static_cast<double>(allocs.count()), static_cast<double>(frames)));
}
BENCHMARK(BM_TestAdFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
