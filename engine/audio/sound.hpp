#pragma once
// A sound: mono samples in [-1, 1] at a sample rate, made once (synthesised at load) and shared
// by every voice that plays it. Immutable once made, so voices read it without locks or copies.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Sound {
 public:
  // Samples per block of the loudness table.
  static constexpr int kBlock = 256;

  Sound(std::string name, int sampleRate, std::vector<float> samples);

  const std::string& name() const { return name_; }
  int sampleRate() const { return sampleRate_; }
  const std::vector<float>& samples() const { return samples_; }
  std::size_t length() const { return samples_.size(); }
  float seconds() const { return static_cast<float>(samples_.size()) / static_cast<float>(sampleRate_); }
  float peak() const { return peak_; }
  // The loudest sample from `position` to the end of its block: how loud a voice standing there
  // is now (0 past the end).
  float LevelAt(std::size_t position) const;

 private:
  std::string name_;
  int sampleRate_;
  std::vector<float> samples_;
  std::vector<float> blockPeaks_;
  float peak_ = 0.f;
};

using SoundPtr = std::shared_ptr<const Sound>;

}  // namespace engine
