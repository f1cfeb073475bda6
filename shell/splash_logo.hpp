#pragma once
// The Ballgate logo, painted in code: a golden ball rolling through a glass gate above the
// wordmark, and the splash's background.
#include "game/common.hpp"

namespace ballgate {

// The logo's box on the 1080 x 1920 canvas, and the background's colours (top and bottom).
inline constexpr Vector2 kSplashLogoSize{920.f, 760.f};
inline constexpr Color kSplashTop{0.16f, 0.38f, 0.86f, 1.f};
inline constexpr Color kSplashBottom{0.05f, 0.13f, 0.38f, 1.f};

// At `width` x `height` pixels, the logo centred in them at its own proportions. Any thread.
TexturePtr PaintSplashLogo(int width, int height);
// A vertical gradient, stretched over the screen.
TexturePtr PaintSplashBackground();

// On the logo image: paints its sprite a texel per window pixel and again whenever the size it is
// shown at changes (another window size), so the logo is sharp at any size.
class SplashLogo : public Behaviour {
 public:
  void LateUpdate() override { Paint(); }
  // Paints the sprite unless it has the size the image is shown at (the scene builder paints it
  // first, so the first frame does not).
  void Paint();

 private:
  int paintedW_ = 0, paintedH_ = 0;
};

}  // namespace ballgate
