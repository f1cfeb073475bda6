// The mixer: the voice cap and who gives way, gain, pitch, buses, master and mute; cues that keep a
// crowd's triggers to a few voices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/audio/mixer.hpp"
#include "engine/audio/sound_cue.hpp"
#include "engine/audio/synth.hpp"

using namespace engine;

namespace {

constexpr int kRate = 48000;

// A steady tone of `seconds` at full level.
SoundPtr Tone(float seconds, float peak = 0.8f) {
  SoundSynth s(kRate, seconds);
  s.Add({.wave = Wave::Sine, .length = seconds, .freq = 440, .gain = 1, .env = {.attack = 0, .hold = seconds, .decay = 0}});
  return s.Build("tone", peak);
}

// A sound that is loud for its first tenth of a second and then nearly silent.
SoundPtr Blip() {
  std::vector<float> v(kRate, 0.005f);
  std::fill(v.begin(), v.begin() + kRate / 10, 0.9f);
  return std::make_shared<const Sound>("blip", kRate, std::move(v));
}

struct Out {
  float peak = 0;
  int frames = 0;  // frames up to the last one that is not silent
};
Out Render(Mixer& m, int frames) {
  std::vector<float> buf(2 * static_cast<std::size_t>(frames));
  m.Mix(buf.data(), frames);
  Out o;
  for (int i = 0; i < frames; ++i) {
    const float a = std::fabs(buf[2 * static_cast<std::size_t>(i)]);
    o.peak = std::max(o.peak, a);
    if (a > 1e-4f) o.frames = i + 1;
  }
  return o;
}

}  // namespace

TEST(MixerTest, AThousandStartsInAFrameKeepThirtyTwoVoicesAndTheSumBounded) {
  Mixer m(kRate);
  const SoundPtr tone = Tone(0.5f);
  for (int i = 0; i < 1000; ++i) m.Play(tone);
  EXPECT_EQ(m.activeVoices(), Mixer::kMaxVoices);
  EXPECT_EQ(m.stats().started, 1000u);
  EXPECT_EQ(m.stats().stolen, 1000u - Mixer::kMaxVoices);
  const Out o = Render(m, 4800);
  EXPECT_LE(o.peak, 1.f) << "32 loud voices are limited, not wrapped";
  EXPECT_GT(o.peak, 0.8f);
}

TEST(MixerTest, AFullPoolGivesTheOldestQuietVoiceElseTheQuietest) {
  Mixer m(kRate);
  const SoundPtr tone = Tone(1.f);
  std::vector<VoiceHandle> v;
  for (int i = 0; i < Mixer::kMaxVoices; ++i) v.push_back(m.Play(tone, {.gain = 0.5f}));
  // Voices 5 and 9 are quiet now; 5 is the older.
  m.SetGain(v[9], 0.01f);
  m.SetGain(v[5], 0.02f);
  m.Play(tone);
  EXPECT_FALSE(m.IsPlaying(v[5]));
  EXPECT_TRUE(m.IsPlaying(v[9]));
  // Nobody quiet: the quietest goes, whatever its age.
  m.SetGain(v[9], 0.3f);
  m.SetGain(v[20], 0.2f);
  m.Play(tone);
  EXPECT_FALSE(m.IsPlaying(v[20]));
  EXPECT_TRUE(m.IsPlaying(v[9]));
  EXPECT_TRUE(m.IsPlaying(v[0]));

  // A voice whose sound has gone quiet where it stands counts as quiet.
  Mixer n(kRate);
  const VoiceHandle faded = n.Play(Blip());
  Render(n, kRate / 5);  // past its loud start
  for (int i = 1; i < Mixer::kMaxVoices; ++i) n.Play(tone);
  n.Play(tone);
  EXPECT_FALSE(n.IsPlaying(faded));
}

TEST(MixerTest, GainPitchBusMasterAndMuteShapeTheSum) {
  const SoundPtr tone = Tone(0.1f, 0.5f);  // 4800 frames
  struct Case {
    const char* name;
    PlayParams params;
    float master, gameBus;
    bool muted;
    float peak;
    int frames;
  };
  const Case cases[] = {
      {"as made", {}, 1, 1, false, 0.5f, 4800},
      {"half gain", {.gain = 0.5f}, 1, 1, false, 0.25f, 4800},
      {"an octave up ends in half the time", {.pitch = 2.f}, 1, 1, false, 0.5f, 2400},
      {"an octave down lasts twice as long", {.pitch = 0.5f}, 1, 1, false, 0.5f, 9600},
      {"master gain", {}, 0.5f, 1, false, 0.25f, 4800},
      {"the game bus ducked", {}, 1, 0.2f, false, 0.1f, 4800},
      {"the overlay bus is not", {.bus = AudioBus::Overlay}, 1, 0.2f, false, 0.5f, 4800},
      {"muted", {}, 1, 1, true, 0.f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mixer m(kRate);
    m.SetMasterGain(c.master);
    m.SetBusGain(AudioBus::Game, c.gameBus);
    m.SetMuted(c.muted);
    Render(m, 256);  // the master ramp settles
    const VoiceHandle v = m.Play(tone, c.params);
    const Out o = Render(m, 12000);
    EXPECT_NEAR(o.peak, c.peak, 0.01f);
    EXPECT_NEAR(o.frames, c.frames, 2);
    EXPECT_FALSE(m.IsPlaying(v)) << "played to its end";
  }
}

TEST(MixerTest, APausedVoiceWaitsWhereItStoodAndAStoppedHandleIsInert) {
  Mixer m(kRate);
  const VoiceHandle v = m.Play(Tone(0.1f));
  Render(m, 2400);
  m.SetPaused(v, true);
  Render(m, 256);  // fades out
  EXPECT_EQ(Render(m, 48000).peak, 0.f);
  EXPECT_TRUE(m.IsPlaying(v));
  m.SetPaused(v, false);
  EXPECT_NEAR(Render(m, 12000).frames, 2400, 2) << "the rest of it";
  m.Stop(v);
  m.SetGain(v, 1.f);  // nothing to change
  EXPECT_FALSE(m.IsPlaying(v));
  EXPECT_FALSE(m.Play(nullptr));
}

TEST(SoundCueTest, ACrowdsTriggersStartAtMostOnePerIntervalAndKeepTheCap) {
  Mixer m(kRate);
  SoundCue cue(Tone(1.f), {.minInterval = 0.05f, .maxVoices = 3});
  int started = 0;
  for (int i = 0; i < 1000; ++i) started += cue.Play(m, {}, 10.0);
  EXPECT_EQ(started, 1) << "1000 triggers in one frame";
  // One frame after another: a start every third frame at 60 fps, three voices at most.
  for (int frame = 1; frame <= 60; ++frame) {
    for (int i = 0; i < 50; ++i) started += cue.Play(m, {}, 10.0 + frame / 60.0);
  }
  EXPECT_EQ(started, 1 + 20);
  EXPECT_EQ(m.activeVoices(), 3);
  EXPECT_EQ(cue.triggers(), 1000u + 3000u);
}
