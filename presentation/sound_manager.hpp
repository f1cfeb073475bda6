#pragma once
// The game's sound: makes the sounds at load and plays them for the events of a stage, each
// through a cue that keeps a crowd to a few voices (1000 balls through one gate make a run of
// ticks, not 1000 voices). The plus ticks, multiply sparkles and landing gems of one run climb a
// pentatonic ladder to the octave as the run goes on; thuds, shots and knocks vary their pitch a little. The
// start screen's audio switch mutes and unmutes everything at once (`SetAudio`).
//
// Gameplay calls PlaySfx(Sfx::...) once per event; without a SoundManager (or without an audio
// system) that does nothing.
#include <array>
#include <cstdint>

#include "engine/audio/mixer.hpp"
#include "engine/audio/sound_cue.hpp"
#include "game/common.hpp"
#include "presentation/game_sounds.hpp"

namespace ballgate {

class SoundManager : public Behaviour {
 public:
  static inline Ref<SoundManager> instance;
  // Overall level of the game's sounds.
  static constexpr float kMasterGain = 0.8f;
  // A run of climbing sounds starts again after this long without one.
  static constexpr float kRunGap = 0.35f;

  // The sounds in Sfx order, made for `soundsRate` samples a second: a background load makes
  // them on its loading thread. When they are missing or of another rate, Awake makes them.
  std::array<engine::SoundPtr, kSfxCount> sounds{};
  int soundsRate = 0;

  void Awake() override;

  // `pitch` scales the event's own pitch (the gold box and the runners knock higher and lower).
  void Play(Sfx sfx, float pitch = 1.f);
  void SetAudio(bool on);
  bool audioOn() const { return audioOn_; }

  // For tests and tools.
  const engine::SoundCue& cue(Sfx sfx) const { return cues_[static_cast<std::size_t>(sfx)]; }
  float lastPitch(Sfx sfx) const { return lastPitch_[static_cast<std::size_t>(sfx)]; }

 private:
  float PitchFor(Sfx sfx, double now);

  engine::Mixer* mixer_ = nullptr;  // the engine's; it outlives every object
  std::array<engine::SoundCue, kSfxCount> cues_{};
  std::array<float, kSfxCount> gain_{};
  std::array<float, kSfxCount> lastPitch_{};
  std::array<int, kSfxCount> runStep_{};
  std::array<double, kSfxCount> runLast_{};
  std::uint32_t jitter_ = 0x2545F491u;  // its own stream: sound never moves the game's random one
  bool audioOn_ = true;
};

inline void PlaySfx(Sfx sfx, float pitch = 1.f) {
  if (SoundManager* s = SoundManager::instance.get()) s->Play(sfx, pitch);
}

}  // namespace ballgate
