// The audio system on a real device: SDL's disk driver writes what it plays to a file.
#include <gtest/gtest.h>

#include "engine/audio/synth.hpp"
#include "engine/core/engine.hpp"
#include "tests/support/disk_audio.hpp"
#include "tests/support/temp_dir.hpp"

using namespace engine;

TEST(AudioDeviceTest, WhatThePlayedSoundsLeaveInTheFileAndMuteLeavesSilence) {
  for (const bool muted : {false, true}) {
    SCOPED_TRACE(muted ? "muted" : "playing");
    TempDir dir;
    const auto file = dir.path() / "out.raw";
    // Kept outside the block because the engine is gone by the time the file is checked.
    std::int64_t queued = 0;
    {
      Engine e;
      AudioSystem& audio = e.AddSystem<AudioSystem>(testing_audio::DiskOptions(file));
      ASSERT_TRUE(audio.deviceOpen()) << audio.deviceError();
      SoundSynth s(audio.mixer().sampleRate(), 0.3f);
      s.Add({.wave = Wave::Square, .length = 0.3f, .freq = 330, .env = {.decay = 0.28f}});
      const SoundPtr beep = s.Build("beep");
      Audio::SetMuted(muted);
      for (int i = 0; i < 3; ++i) {
        Audio::Play(beep);
        e.Step(20);
      }
      // 60 frames at 800 samples a channel, which is 48000 / 60.
      EXPECT_GE(audio.framesMixed(), 60 * 800) << "a frame's share each frame, and more when the device ran short";
      EXPECT_EQ(audio.framesQueued(), audio.framesMixed()) << "nothing dropped";
      // Waits for the queued sound to play out before the engine is destroyed; otherwise the end
      // of it might not reach the file.
      EXPECT_TRUE(audio.Drain(10.0));
      queued = audio.framesQueued();
    }
    const testing_audio::Written w = testing_audio::ReadWritten(file);
    // Two samples for each queued frame, one per channel. The file may be longer, as a device can
    // go on writing with nothing queued.
    EXPECT_GE(w.samples.size(), static_cast<std::size_t>(2 * queued));
    if (muted) {
      EXPECT_EQ(w.peak, 0);
    } else {
      EXPECT_GT(w.peak, 16000);
      // Two channels, three beeps, 9000 loud frames each, out of the 14400 that 0.3 s holds; the
      // decay takes the rest.
      EXPECT_GT(w.loud, 2u * 3 * 9000) << "three beeps of most of 0.3 s each";
    }
  }
}

TEST(AudioDeviceTest, HeadlessOpensNoDeviceAndStillMixes) {
  Engine e;
  AudioSystem& audio = e.AddSystem<AudioSystem>();
  EXPECT_FALSE(audio.deviceOpen());
  EXPECT_TRUE(audio.deviceError().empty());
  SoundSynth s(audio.mixer().sampleRate(), 0.1f);
  s.Add({.length = 0.1f, .env = {}});
  const VoiceHandle v = Audio::Play(s.Build("blip"));
  e.Step(3);
  EXPECT_TRUE(audio.mixer().IsPlaying(v));
  e.Step(4);
  // 0.1 s is 4800 samples a channel, or 6 frames of 800: half played after 3 frames, finished by
  // the seventh.
  EXPECT_FALSE(audio.mixer().IsPlaying(v)) << "0.1 s of sound has played after 7 frames";
  EXPECT_EQ(audio.framesMixed(), 7 * 800) << "exactly a frame's share of samples each frame";
  EXPECT_EQ(audio.framesQueued(), 0);
}
