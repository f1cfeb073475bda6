#pragma once
// A sound as a crowd triggers it: 1000 balls through one gate in a frame start a handful of voices,
// not 1000. A cue starts at most once per `minInterval` seconds (of unscaled time) and keeps at
// most `maxVoices` of its voices at once; a start over that cap takes the place of its own oldest
// voice, so a run of triggers always sounds its latest one.
#include <array>
#include <cstdint>

#include "engine/audio/mixer.hpp"

namespace engine {

struct CueLimits {
  float minInterval = 0.03f;
  int maxVoices = 4;  // at most kMaxCueVoices
};

class SoundCue {
 public:
  static constexpr int kMaxCueVoices = 8;

  SoundCue() = default;
  SoundCue(SoundPtr sound, CueLimits limits);

  // True when it started a voice; `now` is unscaled seconds.
  bool Play(Mixer& mixer, const PlayParams& params, double now);
  // Whether a trigger now would start a voice.
  bool Ready(double now) const { return sound_ && (!hasPlayed_ || now - last_ >= static_cast<double>(limits_.minInterval) - 1e-9); }

  const SoundPtr& sound() const { return sound_; }
  std::uint64_t triggers() const { return triggers_; }
  std::uint64_t plays() const { return plays_; }

 private:
  SoundPtr sound_;
  CueLimits limits_;
  double last_ = 0;
  bool hasPlayed_ = false;
  std::array<VoiceHandle, kMaxCueVoices> voices_{};
  std::uint64_t triggers_ = 0, plays_ = 0;
};

}  // namespace engine
