#pragma once
// A gate's label: held upright while the tube turns, so every gate of a group reads the right way
// up wherever it stands on the ring, and faded out near the camera (the camera passes right behind
// the gates it follows the balls through) and far down the tube (where distant labels would pile
// up in the middle of the view). It runs after the rotator's drag in the same LateUpdate pass (the
// rotator registers first), so it never lags a frame behind the turn.
#include "engine/render/camera.hpp"
#include "engine/render/text_mesh.hpp"
#include "game/common.hpp"

namespace ballgate {

class GateLabel : public Behaviour {
 public:
  Quaternion facing = QuaternionIdentity();  // world rotation to hold
  // Depth in front of the camera: hidden up to nearHidden, full from nearFull to farFull, hidden
  // from farHidden on.
  float nearHidden = 2.5f, nearFull = 5.f, farFull = 18.f, farHidden = 25.f;
  Ref<TextMesh> text;

  void OnEnable() override { seen_ = 0; }
  void LateUpdate() override {
    const std::uint64_t stamp = transform().changeStamp();
    if (stamp != seen_) {
      transform().SetRotation(facing);
      seen_ = transform().changeStamp();
    }
    TextMesh* t = text.get();
    const Camera* cam = Camera::main();
    if (!t || !cam) return;
    const float depth = glm::dot(transform().position() - cam->transform().position(), cam->transform().forward());
    const float alpha = std::min(Clamp01((depth - nearHidden) / (nearFull - nearHidden)),
                                 Clamp01((farHidden - depth) / (farHidden - farFull)));
    t->color.a = alpha;
    t->outlineColor.a = alpha;
  }

 private:
  std::uint64_t seen_ = 0;
};

}  // namespace ballgate
