#pragma once
// A ribbon behind a moving object: the positions of the last `time` seconds, drawn facing the
// camera from `startWidth` at the object to `endWidth` at the tail.
#include <array>
#include <cstdint>

#include "engine/core/gameobject.hpp"
#include "engine/core/math.hpp"
#include "engine/render/detail/active_list.hpp"

namespace engine {

class TrailRenderer : public Behaviour {
 public:
  struct Point {
    Vector3 position;
    double time = 0;
  };
  static constexpr int kMaxPoints = 96;

  float time = 0.5f;  // seconds a point lives
  float startWidth = 0.3f;
  float endWidth = 0.f;
  Color startColor = Color::White();
  Color endColor{1, 1, 1, 0};
  float minVertexDistance = 0.05f;
  bool emitting = true;

  // Forgets the ribbon. Showing the object again also clears it, so an object moved while hidden
  // does not draw a streak from its old place.
  void Clear() { count_ = 0; }
  // Points, oldest first, without the live head at the object's position.
  int pointCount() const { return count_; }
  const Point& point(int i) const { return points_[static_cast<std::size_t>((first_ + i) % kMaxPoints)]; }

  void OnEnable() override;
  void OnDisable() override;
  void LateUpdate() override;

 private:
  friend class ActiveList<TrailRenderer>;
  ListSlot listSlot_;
  std::array<Point, kMaxPoints> points_{};
  int first_ = 0, count_ = 0;
};

}  // namespace engine
