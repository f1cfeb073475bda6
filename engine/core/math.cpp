#include "engine/core/math.hpp"

namespace engine {

namespace {
float Wrap360(float deg) {
  float w = std::fmod(deg, 360.f);
  if (w < 0) w += 360.f;
  if (w >= 360.f - 1e-4f) w = 0.f;
  return w;
}
}  // namespace

Vector3 ToEuler(const Quaternion& q) {
  // M = Ry * Rx * Rz; glm matrices are indexed [column][row].
  glm::mat3 m = glm::mat3_cast(glm::normalize(q));
  float m12 = m[2][1];
  float x = std::asin(Clamp(-m12, -1.f, 1.f));
  float y, z;
  if (std::fabs(m12) < 0.99999f) {
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {
    // Gimbal lock: fold Z into Y.
    y = std::atan2(-m[0][2], m[0][0]);
    z = 0.f;
  }
  return {Wrap360(x * kRad2Deg), Wrap360(y * kRad2Deg), Wrap360(z * kRad2Deg)};
}

Quaternion LookRotation(Vector3 forward, Vector3 up) {
  float len = glm::length(forward);
  if (len < 1e-6f) return QuaternionIdentity();
  Vector3 z = forward / len;
  Vector3 x = glm::cross(up, z);
  if (glm::length(x) < 1e-6f) {
    // Looking straight along the up hint: pick any perpendicular right axis.
    x = glm::cross(std::fabs(z.y) < 0.99f ? Vector3(0, 1, 0) : Vector3(1, 0, 0), z);
  }
  x = glm::normalize(x);
  Vector3 y = glm::cross(z, x);
  glm::mat3 m(x, y, z);  // columns
  return glm::normalize(glm::quat_cast(m));
}

}  // namespace engine
