// Frame cost of the audio system while sounds play: every voice busy, a crowd of 1000 triggers a
// frame through cues, a few direct starts a frame that take voices from others. Mixed at the
// virtual clock's 800 frames of samples a frame, as a headless run does.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/audio/audio_system.hpp"
#include "engine/audio/sound_cue.hpp"
#include "engine/audio/synth.hpp"
#include "engine/core/alloc_counter.hpp"
#include "engine/core/engine.hpp"

using namespace engine;

namespace {

class Crowd : public Behaviour {
 public:
  std::vector<SoundCue> cues;
  SoundPtr longSound;
  int frame = 0;
  void Update() override {
    Mixer& m = *Audio::mixer();
    const double now = Time::unscaledTime;
    for (int i = 0; i < 1000; ++i) {
      SoundCue& cue = cues[static_cast<std::size_t>(i) % cues.size()];
      cue.Play(m, {.gain = 0.5f, .pitch = 1.f + 0.01f * static_cast<float>(i % 12)}, now);
    }
    for (int i = 0; i < 4; ++i) m.Play(longSound, {.gain = 0.3f, .pitch = 0.8f + 0.1f * static_cast<float>((frame + i) % 5)});
    ++frame;
  }
};

void BM_AudioFrame(benchmark::State& state) {
  Engine engine;
  AudioSystem& audio = engine.AddSystem<AudioSystem>();
  const int rate = audio.mixer().sampleRate();
  auto& crowd = CreateGameObject("crowd").AddComponent<Crowd>();
  for (int k = 0; k < 6; ++k) {
    SoundSynth s(rate, 0.12f);
    s.Add({.wave = static_cast<Wave>(k % 5), .length = 0.12f, .freq = 300.f + 100.f * k, .env = {.decay = 0.1f}});
    crowd.cues.emplace_back(s.Build("cue"), CueLimits{.minInterval = 0.03f, .maxVoices = 4});
  }
  SoundSynth l(rate, 1.5f);
  l.Add({.wave = Wave::Triangle, .length = 1.5f, .freq = 220, .env = {.hold = 1.f, .decay = 0.4f}});
  crowd.longSound = l.Build("pad");
  engine.Step(120);
  std::uint64_t frames = 0;
  const std::uint64_t stolenBefore = audio.mixer().stats().stolen;
  AllocationScope allocs;
  for (auto _ : state) {
    engine.Frame();
    ++frames;
  }
  state.counters["allocs_per_frame"] = AllocationsPer(static_cast<double>(allocs.count()), static_cast<double>(frames));
  state.counters["voices"] = audio.mixer().activeVoices();
  state.counters["stolen_per_frame"] =
      AllocationsPer(static_cast<double>(audio.mixer().stats().stolen - stolenBefore), static_cast<double>(frames));
}
BENCHMARK(BM_AudioFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
