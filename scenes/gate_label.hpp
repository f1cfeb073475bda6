#pragma once
// Gate labels. Each one is held upright while the tube turns, so every gate of a group reads the
// right way up wherever it stands on the ring. One `GateLabelLayout` per scene fades them: out
// near the camera (it passes right behind the gates it follows the balls through) and far down
// the tube, out where a nearer label covers them on screen (the rings down the tube line up behind
// one another), and out where they would be cut by the screen's edge. It runs after the rotator's
// drag in the same LateUpdate pass (the rotator registers first), so it never lags a frame behind
// the turn.
#include <vector>

#include "engine/render/text_mesh.hpp"
#include "game/common.hpp"

namespace ballgate {

class GateLabelLayout;

class GateLabel : public Behaviour {
 public:
  Quaternion facing = QuaternionIdentity();  // world rotation to hold
  Ref<TextMesh> text;
  Ref<GateLabelLayout> layout;  // set by the builder; the label joins it while shown
  // How much of it shows (0 to 1) for the layout's reasons: eased towards 0 or 1.
  float shown = 1.f;

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class GateLabelLayout;
  std::uint64_t seen_ = 0;
  int slot_ = -1;
  // This frame's view: depth in front of the camera, and the rectangle on screen in pixels.
  float depth_ = 0.f;
  float alpha_ = 0.f;
  Rect rect_;
};

class GateLabelLayout : public Behaviour {
 public:
  // Depth in front of the camera: hidden up to nearHidden, full from nearFull to farFull, hidden
  // from farHidden on.
  float nearHidden = 3.f, nearFull = 6.f, farFull = 34.f, farHidden = 44.f;
  float fadeSeconds = 0.15f;   // covered or uncovered, a label fades over this long
  float edgeMarginPixels = 6.f;  // a label this close to the screen's edge counts as cut off
  // Rectangles are grown by this fraction of their height before they are compared, so labels
  // that nearly touch read as one pile too.
  float overlapPadding = 0.1f;

  // Room for every label of the scene, made at load: showing and hiding them never allocates.
  void Reserve(std::size_t labels);
  int shownCount() const { return static_cast<int>(labels_.size()); }

  void LateUpdate() override;

 private:
  friend class GateLabel;
  void Add(GateLabel& label);
  void Remove(GateLabel& label);
  std::vector<GateLabel*> labels_;  // the labels shown now
  std::vector<GateLabel*> order_;   // the same, nearest first (this frame's scratch)
};

}  // namespace ballgate
