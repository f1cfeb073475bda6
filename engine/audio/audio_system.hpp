#pragma once
// Sound in the frame order: the audio system owns the mixer and, when asked, an SDL audio device.
// At the end of every frame it mixes the frame's share of samples (its unscaled duration, so
// sounds play on while the game's time scale is 0) and queues them on the device. The device
// thread only drains that queue: every voice, gain and mute lives on the main thread and no lock
// is taken. Without a device (headless runs, most tests) the same mixing runs and the samples are
// dropped, so what the game triggers and what it costs are the same either way.
//
// The queue is kept between one device buffer and `maxQueuedSeconds`: a frame that would leave
// the device short mixes a little more, one that would pile up more than that drops its samples
// (the voices still move on). Tests that read what the disk driver wrote raise the cap so nothing
// is dropped, then `Drain` before the engine goes.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/mixer.hpp"
#include "engine/core/system.hpp"

namespace engine {

namespace detail {
class AudioDevice;
}

struct AudioOptions {
  bool openDevice = false;
  std::string driver;  // an SDL audio driver ("disk" in tests); empty: SDL's choice
  std::string device;  // a device name (for the disk driver, the file it writes); empty: default
  int sampleRate = 48000;
  int bufferFrames = 512;  // the device's buffer
  double maxQueuedSeconds = 0.25;
};

class AudioSystem : public System {
 public:
  explicit AudioSystem(AudioOptions options = {});
  ~AudioSystem() override;

  Mixer& mixer() { return mixer_; }
  bool deviceOpen() const;
  // Why no device is open when one was asked for; empty otherwise.
  const std::string& deviceError() const { return deviceError_; }
  // Frames mixed since start, and those of them the device was given.
  std::int64_t framesMixed() const { return framesMixed_; }
  std::int64_t framesQueued() const { return framesQueued_; }

  // Waits, at most `timeoutSeconds` of real time, until the device has taken everything queued.
  // True when it has (or there is no device).
  bool Drain(double timeoutSeconds);

  void OnEndOfFrame() override;

 private:
  AudioOptions options_;
  Mixer mixer_;
  std::unique_ptr<detail::AudioDevice> device_;
  std::string deviceError_;
  std::vector<float> mix_;
  std::vector<std::int16_t> pcm_;
  double pending_ = 0;  // fractional frames owed to the next frame
  std::int64_t framesMixed_ = 0, framesQueued_ = 0;
};

// The running engine's audio, for game code. Without an audio system every call does nothing.
struct Audio {
  static AudioSystem* system();
  static Mixer* mixer();
  static VoiceHandle Play(const SoundPtr& sound, const PlayParams& params = {});
  static void SetMuted(bool muted);
  static bool muted();
  // The mixer's rate, or 48000 without an audio system.
  static int sampleRate();
};

}  // namespace engine
