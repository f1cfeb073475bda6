#pragma once
// Vector and rotation maths in the engine's conventions: left-handed, +X right, +Y up, +Z forward,
// Euler angles in degrees applied about Z, then X, then Y.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace engine {

using Vector2 = glm::vec2;
using Vector3 = glm::vec3;
using Vector4 = glm::vec4;
using Quaternion = glm::quat;
using Matrix4 = glm::mat4;

inline constexpr float kDeg2Rad = 0.017453292519943295f;
inline constexpr float kRad2Deg = 57.29577951308232f;

inline Quaternion QuaternionIdentity() { return Quaternion(1.f, 0.f, 0.f, 0.f); }

// Rotation of `degrees` about `axis` (positive X pitches +Z down, positive Y yaws +Z towards +X).
inline Quaternion AngleAxis(float degrees, Vector3 axis) {
  return glm::angleAxis(degrees * kDeg2Rad, glm::normalize(axis));
}

// Z first, then X, then Y.
inline Quaternion Euler(float x, float y, float z) {
  return AngleAxis(y, {0, 1, 0}) * AngleAxis(x, {1, 0, 0}) * AngleAxis(z, {0, 0, 1});
}
inline Quaternion Euler(Vector3 e) { return Euler(e.x, e.y, e.z); }

// Euler angles of a rotation, each in [0, 360).
Vector3 ToEuler(const Quaternion& q);

// Turns +Z towards `forward` with `up` as the up hint. A zero forward gives the identity.
Quaternion LookRotation(Vector3 forward, Vector3 up = {0, 1, 0});

inline float Clamp(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }
inline int Clamp(int v, int lo, int hi) { return std::min(std::max(v, lo), hi); }
inline float Clamp01(float v) { return Clamp(v, 0.f, 1.f); }
inline float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
inline float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
inline Vector3 Lerp(Vector3 a, Vector3 b, float t) { return a + (b - a) * Clamp01(t); }
inline bool Approximately(float a, float b, float eps = 1e-5f) { return std::fabs(a - b) <= eps; }

// Moves `current` towards `target` by at most `maxDelta`.
inline Vector3 MoveTowards(Vector3 current, Vector3 target, float maxDelta) {
  Vector3 d = target - current;
  float len = glm::length(d);
  if (len <= maxDelta || len == 0.f) return target;
  return current + d / len * maxDelta;
}

// Normalised copy; a vector too short to normalise becomes zero.
inline Vector3 SafeNormalize(Vector3 v) {
  float len = glm::length(v);
  return len > 1e-5f ? v / len : Vector3(0.f);
}

struct Color32;

// Linear RGBA colour with components in 0..1 (not clamped, so additive changes can overshoot).
struct Color {
  float r = 0, g = 0, b = 0, a = 1;
  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1.f) : r(r_), g(g_), b(b_), a(a_) {}
  Color(const Color32& c);

  friend constexpr Color operator+(Color x, Color y) { return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a}; }
  friend constexpr Color operator-(Color x, Color y) { return {x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a}; }
  friend constexpr Color operator*(Color x, float s) { return {x.r * s, x.g * s, x.b * s, x.a * s}; }
  friend constexpr bool operator==(Color x, Color y) = default;
  Color& operator+=(Color o) { return *this = *this + o; }

  static constexpr Color White() { return {1, 1, 1, 1}; }
  static constexpr Color Black() { return {0, 0, 0, 1}; }
  static constexpr Color Clear() { return {0, 0, 0, 0}; }
};

inline Color LerpUnclamped(Color a, Color b, float t) { return a + (b - a) * t; }

// 8-bit RGBA colour.
struct Color32 {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  constexpr Color32() = default;
  constexpr Color32(std::uint8_t r_, std::uint8_t g_, std::uint8_t b_, std::uint8_t a_ = 255)
      : r(r_), g(g_), b(b_), a(a_) {}
  Color32(const Color& c);
  friend constexpr bool operator==(Color32 x, Color32 y) = default;
};

inline Color::Color(const Color32& c) : r(c.r / 255.f), g(c.g / 255.f), b(c.b / 255.f), a(c.a / 255.f) {}
inline Color32::Color32(const Color& c)
    : r(static_cast<std::uint8_t>(std::lround(Clamp01(c.r) * 255.f))),
      g(static_cast<std::uint8_t>(std::lround(Clamp01(c.g) * 255.f))),
      b(static_cast<std::uint8_t>(std::lround(Clamp01(c.b) * 255.f))),
      a(static_cast<std::uint8_t>(std::lround(Clamp01(c.a) * 255.f))) {}

}  // namespace engine
