/*
 * Holds gate labels upright and fades them each frame by depth, screen edge and overlap. A label
 * joins its layout's list when enabled and leaves it when disabled. LateUpdate then makes two
 * passes: the first turns and measures each label, the second sets the opacities from the nearest
 * label on. The second pass needs that order, because a label can be covered by one whose opacity
 * was set earlier in the same pass.
 */
#include "scenes/gate_label.hpp"

#include <algorithm>
#include <cmath>

#include "engine/render/camera.hpp"

namespace ballgate {

void GateLabel::OnEnable() {
  seen_ = 0;
  // A newly enabled label starts at full instead of easing in.
  shown = 1.f;
  if (GateLabelLayout* l = layout.get()) l->Add(*this);
}

void GateLabel::OnDisable() {
  if (GateLabelLayout* l = layout.get()) l->Remove(*this);
}

void GateLabelLayout::Reserve(std::size_t labels) {
  labels_.reserve(labels);
  order_.reserve(labels);
}

void GateLabelLayout::Add(GateLabel& label) {
  if (label.slot_ >= 0) return;
  label.slot_ = static_cast<int>(labels_.size());
  labels_.push_back(&label);
}

void GateLabelLayout::Remove(GateLabel& label) {
  const int slot = label.slot_;
  if (slot < 0 || slot >= static_cast<int>(labels_.size()) || labels_[static_cast<std::size_t>(slot)] != &label) return;
  // The last label moves into the freed slot, so nothing else shifts: removing A from A, B, C
  // leaves C, B. When the label is itself the last, it is written onto itself, which is why its
  // slot becomes -1 only at the end.
  labels_[static_cast<std::size_t>(slot)] = labels_.back();
  labels_[static_cast<std::size_t>(slot)]->slot_ = slot;
  labels_.pop_back();
  label.slot_ = -1;
}

namespace {
bool Overlap(const Rect& a, const Rect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}
}  // namespace

void GateLabelLayout::LateUpdate() {
  const Camera* cam = Camera::main();
  const Vector3 camPos = cam ? cam->transform().position() : Vector3(0.f);
  const Vector3 forward = cam ? cam->transform().forward() : Vector3(0, 0, 1);
  // Pixels per world unit at a depth of 1.
  const float ppu = cam ? static_cast<float>(Screen::height) * 0.5f /
                              std::tan(Clamp(cam->fieldOfView, 1.f, 179.f) * 0.5f * kDeg2Rad)
                        : 0.f;
  const float w = static_cast<float>(Screen::width), h = static_cast<float>(Screen::height);  // NOLINT

  order_.clear();
  for (GateLabel* label : labels_) {
    Transform& t = label->transform();
    const std::uint64_t stamp = t.changeStamp();
    if (stamp != label->seen_) {
      t.SetRotation(label->facing);
      // Read again after the turn, so the label's own write isn't taken for a change next frame.
      label->seen_ = t.changeStamp();
    }
    if (!cam) continue;
    label->depth_ = glm::dot(t.position() - camPos, forward);
    label->rect_ = {};
    if (label->depth_ > 0.f) {
      const Vector3 s = cam->WorldToScreenPoint(t.position());
      TextMesh* text = label->text.get();
      const Vector2 size = text ? text->bounds() * ppu / label->depth_ : Vector2(0.f);
      const float pad = size.y * overlapPadding;
      label->rect_ = {s.x - size.x * 0.5f - pad, s.y - size.y * 0.5f - pad, size.x + 2.f * pad, size.y + 2.f * pad};
    }
    order_.push_back(label);
  }
  if (!cam) return;
  std::sort(order_.begin(), order_.end(), [](const GateLabel* a, const GateLabel* b) { return a->depth_ < b->depth_; });

  const float step = fadeSeconds > 0.f ? Time::deltaTime / fadeSeconds : 1.f;
  for (std::size_t i = 0; i < order_.size(); ++i) {
    GateLabel& label = *order_[i];
    const float d = label.depth_;
    // With the default distances, depth 4.5 gives (4.5 - 3) / 3 = 0.5 and depth 39 gives (44 - 39)
    // / 10 = 0.5. The small floor avoids a division by zero when two distances are equal.
    const float depthAlpha = std::min(Clamp01((d - nearHidden) / std::max(nearFull - nearHidden, 1e-4f)),
                                      Clamp01((farHidden - d) / std::max(farHidden - farFull, 1e-4f)));
    const Rect& r = label.rect_;
    bool wanted = depthAlpha > 0.f;
    // Cut off by an edge of the screen: better not shown than shown in part.
    const float m = edgeMarginPixels;
    if (wanted && (r.x < m || r.y < m || r.x + r.width > w - m || r.y + r.height > h - m)) wanted = false;
    // Covered by a nearer label that shows.
    for (std::size_t j = 0; wanted && j < i; ++j) {
      const GateLabel& nearer = *order_[j];
      // A nearer label that is fading out still covers this one until its opacity falls to 0.3.
      if (nearer.alpha_ > 0.3f && Overlap(nearer.rect_, r)) wanted = false;
    }
    label.shown = wanted ? std::min(1.f, label.shown + step) : std::max(0.f, label.shown - step);
    label.alpha_ = depthAlpha * label.shown;
    if (TextMesh* text = label.text.get()) {
      text->color.a = label.alpha_;
      text->outlineColor.a = label.alpha_;
    }
  }
}

}  // namespace ballgate
