#pragma once
// The camera, the scene's light and its fog. CPU side: projections work headless.
#include "engine/core/gameobject.hpp"
#include "engine/core/math.hpp"
#include "engine/render/detail/active_list.hpp"

namespace engine {

struct Ray {
  Vector3 origin{0.f};
  Vector3 direction{0, 0, 1};  // unit length
  Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

// Perspective camera looking along its transform's +Z. The first enabled camera is the main one.
class Camera : public Behaviour {
 public:
  float fieldOfView = 60.f;  // vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000.f;
  Color backgroundColor{0.19f, 0.30f, 0.47f, 1.f};

  // The first camera that is enabled on an active object, or null.
  static Camera* main();

  // Window pixels (Screen::width x Screen::height).
  float aspect() const;
  Matrix4 worldToCameraMatrix() const;
  Matrix4 projectionMatrix() const;

  // (pixel x, pixel y from the bottom left, distance in front of the camera in world units).
  // Points behind the camera come back with a negative distance.
  Vector3 WorldToScreenPoint(Vector3 world) const;
  // The inverse: a screen point and a distance in front of the camera to a world point.
  Vector3 ScreenToWorldPoint(Vector3 screen) const;
  // From the camera through a pixel (origin bottom left).
  Ray ScreenPointToRay(Vector2 pixel) const;

  void OnEnable() override { ActiveList<Camera>::Add(this, listSlot_); }
  void OnDisable() override { ActiveList<Camera>::Remove(this, listSlot_, true); }

 private:
  friend class ActiveList<Camera>;
  ListSlot listSlot_;
};

// The scene's directional light: it shines along its transform's +Z. The first enabled one is used.
class Light : public Behaviour {
 public:
  Color color{1.f, 0.96f, 0.90f, 1.f};
  float intensity = 1.f;

  static Light* sun();
  Vector3 direction() const { return SafeNormalize(transform().forward()); }

  void OnEnable() override { ActiveList<Light>::Add(this, listSlot_); }
  void OnDisable() override { ActiveList<Light>::Remove(this, listSlot_, true); }

 private:
  friend class ActiveList<Light>;
  ListSlot listSlot_;
};

// Scene-wide drawing settings (a facade like Time): linear fog by distance from the camera, and
// the ambient light added to every lit surface.
struct RenderSettings {
  static inline bool fog = false;
  static inline Color fogColor{0.5f, 0.5f, 0.5f, 1.f};
  static inline float fogStartDistance = 0.f;
  static inline float fogEndDistance = 300.f;
  static inline Color ambientLight{0.42f, 0.42f, 0.46f, 1.f};
  // A sky behind everything: the camera's background colour at the horizon, shading to skyTop
  // overhead (by the direction of view, so it holds still as the camera turns).
  static inline bool sky = false;
  static inline Color skyTop{0.25f, 0.5f, 0.9f, 1.f};

  // Back to the values above (a new scene, a test).
  static void Reset();
};

}  // namespace engine
