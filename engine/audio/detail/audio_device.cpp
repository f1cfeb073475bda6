/*
 * Plays 16-bit stereo by pushing it into an SDL device's queue. Opening starts the audio
 * subsystem, then the device, and the destructor undoes the two in reverse order. In between, the
 * owner queues samples and reads the backlog, which SDL reports in bytes: 4 bytes make one frame.
 */
#include "engine/audio/detail/audio_device.hpp"

#include <SDL2/SDL.h>

namespace engine::detail {

std::unique_ptr<AudioDevice> AudioDevice::Open(const std::string& driver, const std::string& device, int sampleRate,
                                               int bufferFrames, std::string& error) {
  // The driver is chosen when the subsystem starts; a hint left from another run is cleared.
  if (driver.empty()) {
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
  } else {
    SDL_SetHint(SDL_HINT_AUDIODRIVER, driver.c_str());
  }
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = SDL_GetError();
    return nullptr;
  }
  SDL_AudioSpec want{};
  want.freq = sampleRate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = static_cast<Uint16>(bufferFrames);
  SDL_AudioSpec got{};
  // With no changes allowed, SDL converts to what the hardware runs at, so callers keep producing
  // the format in want.
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(device.empty() ? nullptr : device.c_str(), 0, &want, &got, 0);
  if (id == 0) {
    error = SDL_GetError();
    // Pairs with the SDL_InitSubSystem above, since SDL counts starts and stops.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  std::unique_ptr<AudioDevice> out(new AudioDevice());
  out->id_ = id;
  // SDL opens a device paused; until this call nothing drains the queue.
  SDL_PauseAudioDevice(id, 0);
  return out;
}

AudioDevice::~AudioDevice() {
  SDL_CloseAudioDevice(id_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::int64_t AudioDevice::queuedFrames() const { return SDL_GetQueuedAudioSize(id_) / (2 * sizeof(std::int16_t)); }

bool AudioDevice::Queue(const std::int16_t* interleaved, int frames) {
  return SDL_QueueAudio(id_, interleaved, static_cast<Uint32>(frames) * 2 * sizeof(std::int16_t)) == 0;
}

bool AudioDevice::WaitDrained(double timeoutSeconds) const {
  const Uint64 start = SDL_GetTicks64();
  while (SDL_GetQueuedAudioSize(id_) > 0) {
    if (static_cast<double>(SDL_GetTicks64() - start) > timeoutSeconds * 1000.0) return false;
    SDL_Delay(1);
  }
  return true;
}

}  // namespace engine::detail
