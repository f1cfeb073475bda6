#pragma once
// The SDL audio device behind the audio system: 16-bit stereo, fed by SDL's queue from the main
// thread. Internal to engine/audio.
#include <cstdint>
#include <memory>
#include <string>

namespace engine::detail {

class AudioDevice {
 public:
  // Null, with the reason in `error`, when no device can be opened.
  static std::unique_ptr<AudioDevice> Open(const std::string& driver, const std::string& device, int sampleRate,
                                           int bufferFrames, std::string& error);
  ~AudioDevice();
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;

  // Frames waiting in the queue.
  std::int64_t queuedFrames() const;
  bool Queue(const std::int16_t* interleaved, int frames);
  // Waits, at most `timeoutSeconds` of real time, until the queue is empty; true when it is.
  bool WaitDrained(double timeoutSeconds) const;

 private:
  AudioDevice() = default;
  std::uint32_t id_ = 0;
};

}  // namespace engine::detail
