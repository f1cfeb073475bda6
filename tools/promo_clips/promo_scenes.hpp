#pragma once
// The promotion clips of three other games of our studio, as scenes of our own engine: each one a
// 3 s loop (everything moves with the period, so the last frame runs on into the first) with the
// game's title across the top. The clip tool renders and encodes them; a test renders them again
// to check the committed clips against what they show.
#include <array>
#include <functional>
#include <string_view>

#include "engine/core/math.hpp"

namespace promo {

inline constexpr int kSize = 256;       // pixels, square
inline constexpr int kFrameRate = 30;   // frames per second
inline constexpr int kFrames = 90;      // 3 s
inline constexpr float kPeriod = 3.f;   // seconds of one loop

struct PromoGame {
  std::string_view title;     // shown in the clip
  std::string_view fileName;  // assets/promo/<fileName>
  engine::Color background;   // the sky behind the scene (camera background)
};

const std::array<PromoGame, 3>& Games();

// Builds game `index`'s scene (camera, light, meshes, title) into the current engine and returns
// the function that poses it at `t` seconds.
std::function<void(float t)> BuildPromoScene(int index);

}  // namespace promo
