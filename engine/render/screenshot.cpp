/*
 * Reads pixels from a captured frame, encodes frames as PNG, and decides at which game times to
 * capture. A schedule is asked once a frame through Due, which moves its own marks forward, so
 * asking twice for the same time gives true only once. Encoding goes to memory first and the file
 * is written only after it succeeds.
 */
#include "engine/render/screenshot.hpp"

#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/file_write.hpp"
#include "engine/core/log.hpp"

namespace engine {

namespace {
constexpr double kEpsilon = 1e-6;
}

Color32 FrameImage::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return {};
  // Widened before multiplying, so large frames do not overflow int.
  std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
  return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

bool SavePng(const FrameImage& image, const std::filesystem::path& file) {
  if (image.empty() || image.rgba.size() < static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4) {
    Log::Error("Cannot write the screenshot " + file.string() + ": no frame to write");
    return false;
  }
  std::error_code ec;
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  const int stride = image.width * 4;
  // Start at the top row and walk down: a negative stride flips without a copy.
  const std::uint8_t* top = image.rgba.data() + static_cast<std::size_t>(image.height - 1) * static_cast<std::size_t>(stride);
  std::string png;
  const auto append = [](void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
  };
  std::string error;
  if (!stbi_write_png_to_func(append, &png, image.width, image.height, 4, top, -stride)) {
    error = file.string() + ": the frame could not be encoded";
  } else if (WriteWholeFile(file, png, error)) {
    return true;
  }
  Log::Error("Cannot write the screenshot " + error);
  return false;
}

// nextEvery_ reads plan_, which is declared first and so already built. The first periodic shot
// falls at `every`, not at 0.
ScreenshotSchedule::ScreenshotSchedule(ScreenshotPlan plan) : plan_(std::move(plan)), nextEvery_(plan_.every) {
  std::sort(plan_.at.begin(), plan_.at.end());
}

bool ScreenshotSchedule::Due(double time) {
  if (plan_.folder.empty()) return false;
  bool due = false;
  if (plan_.every > 0 && time + kEpsilon >= nextEvery_) {
    due = true;
    // Jumps past all the periods missed: with every 2, next 2 and time 7 it adds (2 + 1) * 2 and
    // lands on 8.
    nextEvery_ += (std::floor((time + kEpsilon - nextEvery_) / plan_.every) + 1) * plan_.every;
  }
  // Times that one long frame passes together share its shot.
  while (atTaken_ < plan_.at.size() && time + kEpsilon >= plan_.at[atTaken_]) {
    due = true;
    ++atTaken_;
  }
  return due;
}

bool ScreenshotSchedule::finished() const { return plan_.every <= 0 && atTaken_ >= plan_.at.size(); }

std::filesystem::path ScreenshotSchedule::FileFor(std::uint64_t frame) const {
  char name[40];
  // Six digits is a minimum width; even a 20-digit number fits the buffer.
  std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(frame));
  return plan_.folder / name;
}

}  // namespace engine
