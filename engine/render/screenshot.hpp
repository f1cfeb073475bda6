#pragma once
// Frames read back from the renderer, PNG files, and when a run takes its screenshots.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/math.hpp"

namespace engine {

// RGBA8 pixels, rows bottom-up like the screen (pixel (0, 0) is the bottom left).
struct FrameImage {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;

  Color32 Pixel(int x, int y) const;
  bool empty() const { return width <= 0 || height <= 0; }
};

// Writes a PNG (top row first, as viewers expect). False, with an error logged naming the file,
// when it cannot be written.
bool SavePng(const FrameImage& image, const std::filesystem::path& file);

// Screenshots on the game clock: every `every` seconds (0: never) and once at each time of `at`.
struct ScreenshotPlan {
  std::filesystem::path folder;
  double every = 0;
  std::vector<double> at;
  bool active() const { return !folder.empty() && (every > 0 || !at.empty()); }
};

class ScreenshotSchedule {
 public:
  explicit ScreenshotSchedule(ScreenshotPlan plan = {});
  // Called once a frame with the unscaled game time, which only grows. True when a shot is due;
  // a long frame that passes several due times takes one shot.
  bool Due(double time);
  // Every one-off shot has been taken and no periodic shots remain.
  bool finished() const;
  const ScreenshotPlan& plan() const { return plan_; }
  // folder/frame-000120.png
  std::filesystem::path FileFor(std::uint64_t frame) const;

 private:
  ScreenshotPlan plan_;
  double nextEvery_ = 0;
  std::size_t atTaken_ = 0;  // one-off times passed (`at` is kept sorted)
};

}  // namespace engine
