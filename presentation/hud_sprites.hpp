#pragma once
// The HUD's sprites, painted in code from distance functions (anti-aliased, straight alpha), one
// texel per canvas unit so they are drawn 2:1 in the 540 x 960 window and 1:1 at 1080 x 1920.
// Icons are white where the Image colour should tint them.
#include "engine/core/math.hpp"
#include "engine/render/texture.hpp"

namespace ballgate::hud {

// A glossy button face at exactly the element's size (no stretching of the corners): outline,
// a darker lip at the bottom, a vertical gradient and a soft highlight.
engine::TexturePtr ButtonSprite(int width, int height, engine::Color base);
engine::TexturePtr GemSprite(int size);
engine::TexturePtr BallSprite(int size, engine::Color base);
engine::TexturePtr ReticleSprite(int size);
engine::TexturePtr GearSprite(int size);
// A hand pointing up; its fingertip is at (0.42, 0.97) of the sprite.
engine::TexturePtr HandSprite(int width, int height);
engine::TexturePtr ToggleSprite(int width, int height, bool on);
engine::TexturePtr ArrowDownSprite(int width, int height);
engine::TexturePtr CameraSprite(int size);
engine::TexturePtr PlaySprite(int size);
engine::TexturePtr RetrySprite(int size);
engine::TexturePtr SwipeSprite(int width, int height);

}  // namespace ballgate::hud
