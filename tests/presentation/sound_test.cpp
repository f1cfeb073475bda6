// The game's sounds: each audible, short and clean; a crowd's triggers make a climbing run of a
// few voices; a stage is heard through SDL's disk driver, and the audio switch silences it.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "engine/audio/audio_system.hpp"
#include "engine/input/inject.hpp"
#include "presentation/sound_manager.hpp"
#include "presentation/ui_manager.hpp"
#include "tests/scenes/scene_fixture.hpp"
#include "tests/support/disk_audio.hpp"
#include "tests/support/temp_dir.hpp"

using namespace ballgate;
using namespace engine;

TEST(GameSoundsTest, EachIsAudibleShortAndUnclippedAndWrittenForListening) {
  constexpr int kRate = 48000;
  struct Expect {
    Sfx sfx;
    float maxSeconds;
  };
  // The ones a crowd repeats are short; the ones that mark a moment may ring.
  const Expect expects[] = {
      {Sfx::PlusTick, 0.1f},    {Sfx::MinusThud, 0.25f},  {Sfx::MultiplySparkle, 0.3f}, {Sfx::CannonShot, 0.3f},
      {Sfx::BoxHit, 0.15f},     {Sfx::CastleBreak, 1.5f}, {Sfx::GoldBoxOpen, 1.4f},     {Sfx::GemLand, 0.25f},
      {Sfx::ButtonClick, 0.06f}, {Sfx::StageClear, 1.6f}, {Sfx::FailSting, 1.4f},
  };
  static_assert(std::size(expects) == kSfxCount);
  const auto sounds = MakeGameSounds(kRate);
  for (const Expect& e : expects) {
    const engine::SoundPtr& s = sounds[static_cast<std::size_t>(e.sfx)];
    ASSERT_TRUE(s);
    SCOPED_TRACE(s->name());
    EXPECT_EQ(s->sampleRate(), kRate);
    EXPECT_LE(s->seconds(), e.maxSeconds);
    EXPECT_GT(s->peak(), 0.3f);
    EXPECT_LE(s->peak(), 0.9f) << "headroom for a few at once";
    EXPECT_LT(std::fabs(s->samples().back()), 1e-3f) << "ends without a click";
    std::string file = s->name();
    std::replace(file.begin(), file.end(), ' ', '-');
    EXPECT_TRUE(testing_audio::WriteWav(std::filesystem::path(BALLGATE_SOUND_DIR) / (file + ".wav"), s->samples(), kRate));
  }
}

TEST(SoundManagerTest, AThousandBallsThroughOneGateMakeAClimbingRunOfAFewVoices) {
  Engine engine;
  AudioSystem& audio = engine.AddSystem<AudioSystem>();
  SoundManager& sounds = CreateGameObject("Sound").AddComponent<SoundManager>();
  engine.Frame();

  for (int i = 0; i < 1000; ++i) PlaySfx(Sfx::MultiplySparkle);
  EXPECT_EQ(audio.mixer().activeVoices(), 1) << "1000 in one frame";

  // The crowd streams through over a second: 1000 more triggers spread over 60 frames.
  std::vector<float> heard;
  for (int frame = 0; frame < 60; ++frame) {
    engine.Frame();
    const auto before = sounds.cue(Sfx::MultiplySparkle).plays();
    for (int i = 0; i < 17; ++i) PlaySfx(Sfx::MultiplySparkle);
    if (sounds.cue(Sfx::MultiplySparkle).plays() > before) heard.push_back(sounds.lastPitch(Sfx::MultiplySparkle));
    EXPECT_LE(audio.mixer().activeVoices(), 4);
  }
  EXPECT_EQ(sounds.cue(Sfx::MultiplySparkle).triggers(), 2020u);
  EXPECT_EQ(heard.size(), 20u) << "one every 0.05 s";
  EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end())) << "the run climbs";
  EXPECT_NEAR(heard.back(), 2.f, 1e-4f) << "up to the octave, where it stays";

  // After a pause the next run starts from the bottom again.
  engine.StepSeconds(0.5);
  PlaySfx(Sfx::MultiplySparkle);
  EXPECT_FLOAT_EQ(sounds.lastPitch(Sfx::MultiplySparkle), 1.f);
}

TEST(StageSoundTest, AStagesEventsAreHeardAndTheAudioSwitchSilencesThemAcrossLaunches) {
  TempDir dir;
  const auto heard = dir.path() / "on.raw";
  const auto muted = dir.path() / "off.raw";
  for (const bool secondLaunch : {false, true}) {
    SCOPED_TRACE(secondLaunch ? "second launch" : "first launch");
    engine::EngineOptions eo;
    eo.persistent = true;
    eo.dataDir = dir.path() / "data";
    scenetest::SceneWorld w(scenetest::RealLevel(), 0, eo, [&](Engine& e) {
      e.AddSystem<AudioSystem>(testing_audio::DiskOptions(secondLaunch ? muted : heard));
    });
    SoundManager& sounds = *SoundManager::instance;
    EXPECT_EQ(sounds.audioOn(), !secondLaunch) << "the switch holds from the last launch";
    // The first touch, then the balls roll through whatever gates stand on the floor.
    input::Press({270, 420});
    w.engine.Step(2);
    input::Release({270, 420});
    w.engine.StepSeconds(8.0);
    int kinds = 0;
    for (int i = 0; i < kSfxCount; ++i) kinds += sounds.cue(static_cast<Sfx>(i)).plays() > 0;
    EXPECT_GE(kinds, 2) << "gates passed, balls swallowed or added";
    ASSERT_TRUE(w.engine.GetSystem<AudioSystem>()->Drain(20.0));
    if (!secondLaunch) UIManager::instance->OnOffAudio();  // the player switches sound off
  }
  const testing_audio::Written on = testing_audio::ReadWritten(heard);
  const testing_audio::Written off = testing_audio::ReadWritten(muted);
  EXPECT_GT(on.peak, 3000);
  EXPECT_GT(on.loud, 4800u);
  EXPECT_GT(off.samples.size(), 2u * 48000 * 8) << "the second launch played as long";
  EXPECT_EQ(off.peak, 0) << "and was silent";
}
