#pragma once
// Builds the whole HUD in code: one canvas holding every screen (start screen with the option
// panel and upgrade button, cannon HUD, ending screen with the rewarded offer and gem icons, fail
// screen), laid out for the 1080 x 1920 reference canvas, with its sprites, its buttons wired to
// the UIManager, and the start screen showing. The game scene calls it; tests use it too.
#include <vector>

#include "engine/ui/graphic.hpp"
#include "presentation/ui_manager.hpp"

namespace ballgate {

// The number of gem icons that fly to the counter at the end of every ending.
inline constexpr int kHudGemIcons = 12;
// The cross-promotion tile's video texture, the size of the promotion clips.
inline constexpr int kPromoClipSize = 256;

// Every sprite the HUD shows, painted before the HUD is built (a background load paints them on
// its loading thread).
struct HudSprites {
  TexturePtr gem, ball, greyBall, hand, switchOff, switchOn, reticle, swipe, play, arrowDown, camera, retry, gear;
  // Button faces, each at its button's size.
  TexturePtr cpFace, upgradeOn, upgradeOff, ribbon, next, rv, retryFace, optionFace;
  std::vector<TexturePtr> all() const;
};
// Any thread.
HudSprites PaintHudSprites();

// Returns the UIManager (on the canvas object), every reference of which points into the new
// canvas. `aimTarget` is the world point the reticle follows (the cannon's aim point), if known.
UIManager& BuildHud(const HudSprites& sprites, Transform* aimTarget = nullptr);
// Paints the sprites first.
UIManager& BuildHud(Transform* aimTarget = nullptr);

// Shows its object's image only while a text beside it says something: the gem next to the
// upgrade price goes away with the price at the cap.
class ShowWithText : public Behaviour {
 public:
  Ref<Text> text;
  void Awake() override;
  void LateUpdate() override;

 private:
  Ref<Image> image;
};

}  // namespace ballgate
