#pragma once
// SDL's disk audio driver for tests: the audio system's device writes what it plays, 16-bit
// stereo, into a file the test reads once the engine has gone. The driver waits 1 ms a buffer
// instead of the buffer's length, so draining a few seconds of sound takes a fraction of that.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/audio/audio_system.hpp"

namespace testing_audio {

inline engine::AudioOptions DiskOptions(const std::filesystem::path& file) {
  setenv("SDL_DISKAUDIODELAY", "1", 1);
  engine::AudioOptions o;
  o.openDevice = true;
  o.driver = "disk";
  o.device = file.string();
  o.bufferFrames = 2048;      // with the 1 ms wait: about 40 times faster than it plays
  o.maxQueuedSeconds = 120;  // keep every sample for the file
  return o;
}

struct Written {
  std::vector<std::int16_t> samples;  // interleaved stereo
  int peak = 0;
  std::size_t loud = 0;  // samples above 1 % of full scale
};

inline Written ReadWritten(const std::filesystem::path& file) {
  Written w;
  std::ifstream in(file, std::ios::binary);
  std::int16_t s;
  while (in.read(reinterpret_cast<char*>(&s), sizeof s)) {
    w.samples.push_back(s);
    w.peak = std::max(w.peak, std::abs(static_cast<int>(s)));
    if (std::abs(static_cast<int>(s)) > 327) ++w.loud;
  }
  return w;
}

}  // namespace testing_audio

namespace testing_audio {

// A 16-bit mono WAV of `samples`, for listening to a sound and looking at it with sox.
inline bool WriteWav(const std::filesystem::path& file, const std::vector<float>& samples, int rate) {
  std::ofstream out(file, std::ios::binary);
  auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  const auto bytes = static_cast<std::uint32_t>(samples.size() * 2);
  out.write("RIFF", 4);
  u32(36 + bytes);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(1);
  u32(static_cast<std::uint32_t>(rate));
  u32(static_cast<std::uint32_t>(rate) * 2);
  u16(2);
  u16(16);
  out.write("data", 4);
  u32(bytes);
  for (float s : samples) {
    const auto v = static_cast<std::int16_t>(std::clamp(s, -1.f, 1.f) * 32767.f);
    out.write(reinterpret_cast<const char*>(&v), 2);
  }
  return static_cast<bool>(out);
}

}  // namespace testing_audio
