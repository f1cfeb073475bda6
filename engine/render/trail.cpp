/*
 * Points live in a ring buffer: each LateUpdate expires them at the old end, then appends the
 * object's position at the new end once it has moved far enough.
 */
#include "engine/render/trail.hpp"

#include "engine/core/time.hpp"
#include "engine/core/transform.hpp"

namespace engine {

void TrailRenderer::OnEnable() {
  Clear();
  ActiveList<TrailRenderer>::Add(this, listSlot_);
}

void TrailRenderer::OnDisable() { ActiveList<TrailRenderer>::Remove(this, listSlot_); }

void TrailRenderer::LateUpdate() {
  const double now = Time::time;
  while (count_ > 0 && now - point(0).time > static_cast<double>(time)) {
    first_ = (first_ + 1) % kMaxPoints;
    --count_;
  }
  // Ageing has already run above, so a ribbon that stops emitting still shortens away.
  if (!emitting) return;
  Vector3 p = transform().position();
  if (count_ > 0) {
    Vector3 d = p - point(count_ - 1).position;
    if (glm::dot(d, d) < minVertexDistance * minVertexDistance) return;
  }
  if (count_ == kMaxPoints) {  // the oldest point makes room
    first_ = (first_ + 1) % kMaxPoints;
    --count_;
  }
  points_[static_cast<std::size_t>((first_ + count_) % kMaxPoints)] = {p, now};
  ++count_;
}

}  // namespace engine
