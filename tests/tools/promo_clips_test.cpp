// The committed promotion clips show what the clip tool renders: each clip's frames decoded and
// compared, block by block, with the tool's scene drawn again at the same moment.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/engine.hpp"
#include "engine/core/resources.hpp"
#include "engine/media/video_decoder.hpp"
#include "engine/render/renderer.hpp"
#include "engine/ui/ui_system.hpp"
#include "tests/support/gl_driver.hpp"
#include "tools/promo_clips/promo_scenes.hpp"

using namespace engine;

namespace {

// The window has the clips' own size, so a captured frame and a decoded picture line up pixel for
// pixel.
class PromoClipsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    window_ = OpenHiddenWindow(error, promo::kSize, promo::kSize);
    ASSERT_TRUE(window_) << error;
  }
  static void TearDownTestSuite() { window_.reset(); }
  static inline std::unique_ptr<Window> window_;
};

// Mean colour of each 16 x 16 block.
std::vector<float> Blocks(const std::uint8_t* rgba) {
  // Averaging evens out compression noise in single pixels. kSize must be a multiple of 16, or the
  // pixels past the last whole block would be added to the wrong block or land outside the array.
  constexpr int kBlock = 16, kN = promo::kSize / kBlock;
  std::vector<float> out(kN * kN * 3, 0.f);
  for (int y = 0; y < promo::kSize; ++y) {
    for (int x = 0; x < promo::kSize; ++x) {
      const std::uint8_t* p = rgba + (y * promo::kSize + x) * 4;
      // Three floats a block, row by row: pixel x 40, y 20 falls in column 2 of row 1, so its sums
      // start at (kN + 2) * 3. Alpha is left out.
      float* b = &out[static_cast<std::size_t>(((y / kBlock) * kN + x / kBlock) * 3)];
      for (int c = 0; c < 3; ++c) b[c] += p[c] / float(kBlock * kBlock);
    }
  }
  return out;
}

}  // namespace

TEST_F(PromoClipsTest, EachClipShowsTheToolsPicturesAtTheirMoments) {
  for (int game = 0; game < 3; ++game) {
    const promo::PromoGame& g = promo::Games()[static_cast<std::size_t>(game)];
    VideoDecoder decoder;
    ASSERT_TRUE(decoder.Open(ResourceStore::DefaultRoot() / "promo" / g.fileName)) << decoder.error();
    std::vector<std::uint8_t> decoded(promo::kSize * promo::kSize * 4);

    Engine engine;
    engine.AddSystem<UISystem>();
    auto& renderer = engine.AddSystem<Renderer>(*window_);
    ASSERT_TRUE(renderer.ok());
    const auto pose = promo::BuildPromoScene(game);

    double t = 0;
    // worst is the largest gap between clip and drawing, moved the largest change since the first
    // sampled frame, both over all blocks and channels on a 0 to 255 scale.
    float worst = 0.f, moved = 0.f;
    std::vector<float> first;
    for (int k = 0; k < promo::kFrames; ++k) {
      // Every frame is decoded, even those not compared, because Next moves on one frame at a
      // time; only frames 0, 15, 30 and so on are drawn again.
      ASSERT_EQ(decoder.Next(decoded.data(), promo::kSize, promo::kSize, t), VideoDecoder::Result::Frame) << g.title;
      if (k % 15 != 0) continue;
      pose(static_cast<float>(k) / promo::kFrameRate);
      // The capture must be requested before the step that draws the posed scene.
      renderer.CaptureNextFrame();
      engine.Step(1);
      const std::vector<float> drawn = Blocks(renderer.capturedFrame().rgba.data());
      const std::vector<float> clip = Blocks(decoded.data());
      for (std::size_t i = 0; i < drawn.size(); ++i) worst = std::max(worst, std::abs(drawn[i] - clip[i]));
      if (first.empty()) first = clip;
      for (std::size_t i = 0; i < clip.size(); ++i) moved = std::max(moved, std::abs(clip[i] - first[i]));
    }
    EXPECT_LT(worst, 8.f) << g.title << ": a block of the clip differs from the tool's picture";
    EXPECT_GT(moved, 40.f) << g.title << ": the clip moves";
    // The sky behind the scene, just below the title, is the game's own colour (rows count up).
    const std::uint8_t* sky = &decoded[(190 * promo::kSize + 4) * 4];
    // After the loop decoded still holds the clip's last frame. The background runs from 0 to 1,
    // so 0.5 is compared as 127.5.
    EXPECT_NEAR(sky[0], g.background.r * 255.f, 8) << g.title;
    EXPECT_NEAR(sky[1], g.background.g * 255.f, 8) << g.title;
    EXPECT_NEAR(sky[2], g.background.b * 255.f, 8) << g.title;
  }
}
