/*
 * Mixes sound on the thread that runs the engine's frames: at the end of each one it produces the
 * sample frames that real time calls for and queues as many as fit on the audio device. Without a
 * device the mixing goes on and the result is dropped, so voices still advance. The static Audio
 * calls look up the current engine's system each time and do little or nothing when there is none.
 */
#include "engine/audio/audio_system.hpp"

#include <algorithm>
#include <cmath>

#include "engine/audio/detail/audio_device.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/core/time.hpp"

namespace engine {

namespace {
// The most frames mixed in one go. Both buffers hold two samples per frame for this many, so
// longer amounts must be split.
constexpr int kChunkFrames = 2048;
}

AudioSystem::AudioSystem(AudioOptions options)
    : options_(std::move(options)),
      mixer_(std::clamp(options_.sampleRate, 8000, 192000)),
      mix_(2 * kChunkFrames, 0.f),
      pcm_(2 * kChunkFrames, 0) {
  options_.bufferFrames = std::clamp(options_.bufferFrames, 64, 8192);
  // Leaves the device null, as a failed opening does. Neither is fatal, so later code has to test
  // the pointer.
  if (!options_.openDevice) return;
  device_ = detail::AudioDevice::Open(options_.driver, options_.device, mixer_.sampleRate(), options_.bufferFrames,
                                      deviceError_);
  if (!device_) Log::Warning("No sound: the audio device cannot be opened (" + deviceError_ + ")");
}

AudioSystem::~AudioSystem() = default;

bool AudioSystem::deviceOpen() const { return device_ != nullptr; }

// With no device nothing is waiting to be played, so the answer is true at once.
bool AudioSystem::Drain(double timeoutSeconds) { return !device_ || device_->WaitDrained(timeoutSeconds); }

void AudioSystem::OnEndOfFrame() {
  const double rate = mixer_.sampleRate();
  // Unscaled time keeps the sound at normal speed when game time is slowed or stopped. The
  // fraction left over is carried on: 306.25 frames owed gives 306 now and 0.25 for the next call,
  // so rounding does not add up to drift.
  const double owed = std::max(0.0, static_cast<double>(Time::unscaledDeltaTime)) * rate + pending_;
  std::int64_t frames = static_cast<std::int64_t>(owed);
  pending_ = owed - static_cast<double>(frames);
  std::int64_t room = frames;  // of them, how many go to the device
  if (device_) {
    const std::int64_t queued = device_->queuedFrames();
    // About to run dry (a slow frame, or the device's clock ahead of ours): top the queue up.
    if (queued + frames < options_.bufferFrames) frames = 2 * options_.bufferFrames - queued;
    // Limits the delay by limiting the queue. With a cap of 4800, 4500 queued and 800 to mix, only
    // 300 are handed over; the rest is mixed and dropped. A queue already above the cap gives 0.
    const auto cap = static_cast<std::int64_t>(options_.maxQueuedSeconds * rate);
    room = std::clamp<std::int64_t>(cap - queued, 0, frames);
  }
  framesMixed_ += frames;
  while (frames > 0) {
    const int n = static_cast<int>(std::min<std::int64_t>(frames, kChunkFrames));
    // Runs for the whole chunk even when none of it will be queued, because this is what moves the
    // voices forward.
    mixer_.Mix(mix_.data(), n);
    const int give = device_ ? static_cast<int>(std::min<std::int64_t>(room, n)) : 0;
    if (give > 0) {
      // Two samples per frame, scaled so that 1.0 becomes 32767 and -1.0 becomes -32767.
      for (int i = 0; i < 2 * give; ++i) pcm_[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(std::lround(mix_[static_cast<std::size_t>(i)] * 32767.f));
      if (device_->Queue(pcm_.data(), give)) framesQueued_ += give;
      // Used up even if the device refused the chunk, which is then not sent again; only accepted
      // frames enter the queued count.
      room -= give;
    }
    frames -= n;
  }
}

// --- facade ---------------------------------------------------------------------------------

AudioSystem* Audio::system() {
  Engine* e = Engine::Current();
  // Null both without an engine and with one that has no audio system, so callers need a single
  // test.
  return e ? e->GetSystem<AudioSystem>() : nullptr;
}

Mixer* Audio::mixer() {
  AudioSystem* s = system();
  return s ? &s->mixer() : nullptr;
}

VoiceHandle Audio::Play(const SoundPtr& sound, const PlayParams& params) {
  Mixer* m = mixer();
  // Without a mixer the caller gets a default handle instead of an error.
  return m ? m->Play(sound, params) : VoiceHandle{};
}

void Audio::SetMuted(bool muted) {
  if (Mixer* m = mixer()) m->SetMuted(muted);
}

bool Audio::muted() {
  const Mixer* m = mixer();
  return m && m->muted();
}

int Audio::sampleRate() {
  const Mixer* m = mixer();
  // The fallback gives callers a usable, non-zero rate when there is no mixer.
  return m ? m->sampleRate() : 48000;
}

}  // namespace engine
