/*
 * Cleans the samples once at construction and tables the peak of each block, so a level lookup is
 * one array read.
 */
#include "engine/audio/sound.hpp"

#include <algorithm>
#include <cmath>

namespace engine {

Sound::Sound(std::string name, int sampleRate, std::vector<float> samples)
    : name_(std::move(name)), sampleRate_(std::max(1, sampleRate)), samples_(std::move(samples)) {
  for (float& s : samples_) {
    // std::clamp would let a NaN through.
    if (!std::isfinite(s)) s = 0.f;
    s = std::clamp(s, -1.f, 1.f);
  }
  // Rounds up, so a partial last block gets an entry: 600 samples make 3 blocks.
  blockPeaks_.assign((samples_.size() + kBlock - 1) / kBlock, 0.f);
  for (std::size_t i = 0; i < samples_.size(); ++i) {
    float& p = blockPeaks_[i / kBlock];
    p = std::max(p, std::fabs(samples_[i]));
  }
  for (float p : blockPeaks_) peak_ = std::max(peak_, p);
}

float Sound::LevelAt(std::size_t position) const {
  const std::size_t block = position / kBlock;
  return block < blockPeaks_.size() ? blockPeaks_[block] : 0.f;
}

}  // namespace engine
