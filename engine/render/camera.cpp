/*
 * Turns a camera's transform and lens fields into view and projection matrices, then uses them to
 * map points between the world and window pixels. Nothing is cached: each call reads the transform
 * and Screen size afresh. ScreenToWorldPoint builds on ScreenPointToRay, which inverts the same
 * matrices that WorldToScreenPoint applies.
 */
#include "engine/render/camera.hpp"

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/platform.hpp"
#include "engine/core/transform.hpp"

namespace engine {

Camera* Camera::main() {
  const auto& all = ActiveList<Camera>::items();
  return all.empty() ? nullptr : all.front();
}

Light* Light::sun() {
  const auto& all = ActiveList<Light>::items();
  return all.empty() ? nullptr : all.front();
}

void RenderSettings::Reset() {
  fog = false;
  fogColor = {0.5f, 0.5f, 0.5f, 1.f};
  fogStartDistance = 0.f;
  fogEndDistance = 300.f;
  ambientLight = {0.42f, 0.42f, 0.46f, 1.f};
  sky = false;
  skyTop = {0.25f, 0.5f, 0.9f, 1.f};
}

float Camera::aspect() const {
  return Screen::height > 0 ? static_cast<float>(Screen::width) / static_cast<float>(Screen::height) : 1.f;
}

Matrix4 Camera::worldToCameraMatrix() const {
  // The camera's pose without its scale, inverted.
  const Transform& t = transform();
  Matrix4 pose = glm::translate(Matrix4(1.f), t.position()) * glm::mat4_cast(t.rotation());
  return glm::inverse(pose);
}

Matrix4 Camera::projectionMatrix() const {
  float fov = Clamp(fieldOfView, 1.f, 179.f) * kDeg2Rad;
  float n = std::max(nearClipPlane, 1e-4f);
  // Keeps far beyond near, since the projection divides by their difference: near 0.3 with far 0.1
  // gives far 0.3003.
  float f = std::max(farClipPlane, n * 1.001f);
  return glm::perspectiveLH_NO(fov, aspect(), n, f);
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
  Vector4 view = worldToCameraMatrix() * Vector4(world, 1.f);
  Vector4 clip = projectionMatrix() * view;
  float w = clip.w;
  // Clip w is the view depth, so it reaches zero in the camera's own plane; the floor keeps its
  // sign and the divisions finite.
  if (std::fabs(w) < 1e-6f) w = w < 0 ? -1e-6f : 1e-6f;
  float x = (clip.x / w * 0.5f + 0.5f) * static_cast<float>(Screen::width);
  float y = (clip.y / w * 0.5f + 0.5f) * static_cast<float>(Screen::height);
  return {x, y, view.z};
}

Vector3 Camera::ScreenToWorldPoint(Vector3 screen) const {
  Ray r = ScreenPointToRay({screen.x, screen.y});
  // `screen.z` is measured along the camera's forward axis, not along the ray.
  Vector3 fwd = SafeNormalize(transform().forward());
  float along = glm::dot(r.direction, fwd);
  // A ray 60 degrees off the axis has `along` 0.5, so a depth of 10 needs 20 units of travel.
  return r.origin + r.direction * (along > 1e-6f ? screen.z / along : screen.z);
}

Ray Camera::ScreenPointToRay(Vector2 pixel) const {
  float w = static_cast<float>(std::max(Screen::width, 1));
  float h = static_cast<float>(std::max(Screen::height, 1));
  Vector2 ndc{pixel.x / w * 2.f - 1.f, pixel.y / h * 2.f - 1.f};
  Matrix4 inv = glm::inverse(projectionMatrix() * worldToCameraMatrix());
  // Depth runs from -1 at the near plane to 1 at the far plane, matching perspectiveLH_NO.
  Vector4 a = inv * Vector4(ndc, -1.f, 1.f);
  Vector4 b = inv * Vector4(ndc, 1.f, 1.f);
  Vector3 nearPoint = Vector3(a) / a.w;
  Vector3 farPoint = Vector3(b) / b.w;
  Ray r;
  r.origin = transform().position();
  r.direction = SafeNormalize(farPoint - nearPoint);
  if (r.direction == Vector3(0.f)) r.direction = SafeNormalize(transform().forward());
  return r;
}

}  // namespace engine
