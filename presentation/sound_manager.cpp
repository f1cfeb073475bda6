#include "presentation/sound_manager.hpp"

#include <cmath>

#include "engine/audio/audio_system.hpp"

namespace ballgate {

namespace {

struct Tuning {
  float gain;
  engine::CueLimits limits;
  bool climbs;   // rises along the pentatonic ladder within a run
  float jitter;  // +- share of random pitch
};

// In Sfx order. Intervals are what a crowd may start at most (a frame is 1/60 s).
constexpr std::array<Tuning, kSfxCount> kTuning{{
    {0.8f, {.minInterval = 0.035f, .maxVoices = 4}, true, 0.f},   // plus tick
    {0.9f, {.minInterval = 0.06f, .maxVoices = 3}, false, 0.08f},  // minus thud
    {0.7f, {.minInterval = 0.05f, .maxVoices = 4}, true, 0.f},    // multiply sparkle
    {0.6f, {.minInterval = 0.035f, .maxVoices = 4}, false, 0.05f}, // cannon shot
    {0.7f, {.minInterval = 0.04f, .maxVoices = 4}, false, 0.1f},  // box hit
    {1.0f, {.minInterval = 0.5f, .maxVoices = 1}, false, 0.f},    // castle break
    {0.9f, {.minInterval = 0.5f, .maxVoices = 1}, false, 0.f},    // gold box open
    {0.6f, {.minInterval = 0.03f, .maxVoices = 4}, true, 0.f},    // gem land
    {0.7f, {.minInterval = 0.05f, .maxVoices = 2}, false, 0.f},   // button click
    {0.9f, {.minInterval = 1.f, .maxVoices = 1}, false, 0.f},     // stage clear
    {0.7f, {.minInterval = 1.f, .maxVoices = 1}, false, 0.f},     // fail sting
}};

// Semitones of the major pentatonic up to the octave; a long run stays on its top.
constexpr std::array<int, 6> kLadder{0, 2, 4, 7, 9, 12};

}  // namespace

void SoundManager::Awake() {
  TakeSlot(instance, this);
  mixer_ = engine::Audio::mixer();
  if (!mixer_) return;  // nothing would hear them
  mixer_->SetMasterGain(kMasterGain);
  if (!sounds[0] || soundsRate != mixer_->sampleRate()) {
    sounds = MakeGameSounds(mixer_->sampleRate());
    soundsRate = mixer_->sampleRate();
  }
  for (std::size_t i = 0; i < sounds.size(); ++i) {
    cues_[i] = engine::SoundCue(sounds[i], kTuning[i].limits);
    gain_[i] = kTuning[i].gain;
  }
}

float SoundManager::PitchFor(Sfx sfx, double now) {
  const auto i = static_cast<std::size_t>(sfx);
  const Tuning& t = kTuning[i];
  if (t.climbs) {
    if (now - runLast_[i] > kRunGap) runStep_[i] = 0;
    runLast_[i] = now;
    const int step = std::min(runStep_[i]++, static_cast<int>(kLadder.size()) - 1);
    return std::exp2(static_cast<float>(kLadder[static_cast<std::size_t>(step)]) / 12.f);
  }
  if (t.jitter <= 0.f) return 1.f;
  jitter_ ^= jitter_ << 13;
  jitter_ ^= jitter_ >> 17;
  jitter_ ^= jitter_ << 5;
  const float u = static_cast<float>(jitter_ >> 8) / 16777216.f;  // [0, 1)
  return 1.f + t.jitter * (2.f * u - 1.f);
}

void SoundManager::Play(Sfx sfx, float pitch) {
  if (!mixer_) return;
  const auto i = static_cast<std::size_t>(sfx);
  const double now = Time::unscaledTime;
  engine::SoundCue& cue = cues_[i];
  // A run climbs with what is heard: a trigger the cue refuses does not move it on.
  const float p = cue.Ready(now) ? PitchFor(sfx, now) * pitch : pitch;
  if (cue.Play(*mixer_, {.gain = gain_[i], .pitch = p}, now)) lastPitch_[i] = p;
}

void SoundManager::SetAudio(bool on) {
  audioOn_ = on;
  if (mixer_) mixer_->SetMuted(!on);
}

}  // namespace ballgate
