/*
 * Thins out triggers of one sound before they reach the mixer, tracking its own voices by handle.
 */
#include "engine/audio/sound_cue.hpp"

#include <algorithm>

namespace engine {

SoundCue::SoundCue(SoundPtr sound, CueLimits limits) : sound_(std::move(sound)), limits_(limits) {
  // At least 1, so Play finds a slot; at most the array's size.
  limits_.maxVoices = std::clamp(limits_.maxVoices, 1, kMaxCueVoices);
}

bool SoundCue::Play(Mixer& mixer, const PlayParams& params, double now) {
  ++triggers_;
  if (!Ready(now)) return false;
  // A free slot among the cue's own, or its oldest voice makes way.
  VoiceHandle* slot = nullptr;
  for (int i = 0; i < limits_.maxVoices; ++i) {
    VoiceHandle& h = voices_[static_cast<std::size_t>(i)];
    if (!mixer.IsPlaying(h)) {
      slot = &h;
      break;
    }
    if (!slot || h.serial < slot->serial) slot = &h;
  }
  // Stopping first leaves the mixer a free slot, so no other sound's voice is stolen.
  mixer.Stop(*slot);
  *slot = mixer.Play(sound_, params);
  if (!*slot) return false;
  last_ = now;
  hasPlayed_ = true;
  ++plays_;
  return true;
}

}  // namespace engine
