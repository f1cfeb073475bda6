#include "track/aim_point_drag.hpp"

namespace ballgate {

void AimPointDrag::ResetDrag() {
  gain = kGain;
  axisA = {1, 0, 0};
  axisB = {0, 1, 0};
  DragTranslate::ResetDrag();
}

void AimPointDrag::GoldBoxDir() {
  axisA = Vector3(0.f);
  axisB = Vector3(0.f);
  // What is still settling from earlier drags would carry the aim off the box after the snap.
  pending_ = Vector3(0.f);
  isPass = true;
}

void AimPointDrag::StepMovement(float dt) {
  const float factor = DampFactor(dampening, dt);
  const Vector3 left = pending_ * (1.f - factor);
  const Vector3 pos = transform().position();
  Vector3 p = MoveTowards(pos, pos + (pending_ - left), kMaxStep);
  p.x = Clamp(p.x, kMinX, kMaxX);
  p.y = Clamp(p.y, kMinY, kMaxY);
  if (isPass) {
    p.x = kGoldBoxPoint.x;
    p.y = kGoldBoxPoint.y;
    isPass = false;
  }
  transform().SetPosition(p);
  pending_ = left;
}

}  // namespace ballgate
