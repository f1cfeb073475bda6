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
