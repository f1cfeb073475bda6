#pragma once
// Tween shortcuts for transforms and shared materials. Transform tweens target their transform,
// so destroying the object kills them. Rotations take the shortest path.
#include <span>
#include <string_view>

#include "engine/core/transform.hpp"
#include "engine/render/material.hpp"
#include "engine/tween/tween.hpp"

namespace engine::tween {

Tween Position(Transform& transform, Vector3 end, float seconds);  // world position
Tween LocalPosition(Transform& transform, Vector3 end, float seconds);
Tween LocalX(Transform& transform, float end, float seconds);
Tween LocalY(Transform& transform, float end, float seconds);
Tween LocalZ(Transform& transform, float end, float seconds);
Tween LocalScale(Transform& transform, Vector3 end, float seconds);
Tween LocalScaleX(Transform& transform, float end, float seconds);
Tween LocalScaleY(Transform& transform, float end, float seconds);
Tween LocalScaleZ(Transform& transform, float end, float seconds);
// To world (or local) Euler angles in degrees.
Tween Rotation(Transform& transform, Vector3 eulerDegrees, float seconds);
Tween LocalRotation(Transform& transform, Vector3 eulerDegrees, float seconds);
// Turns +Z towards `worldPoint` (no axis held); the end rotation is taken when the tween starts.
Tween LookAt(Transform& transform, Vector3 worldPoint, float seconds, Vector3 up = {0, 1, 0});
// Moves the local position from where it is at the start through `points` in order, along straight
// segments at constant speed over the whole length. Incremental loops shift the path by
// (last point - start) each loop.
Tween LocalPath(Transform& transform, std::span<const Vector3> points, float seconds);
// Shakes the local rotation around its start and ends exactly on it: `vibrato` shakes per second,
// at most `strengthDegrees` on each axis, each shake's direction turned by up to `randomness`
// degrees (0..180) from the last side; `fadeOut` shrinks the shakes to nothing by the end.
// Linear ease by default.
Tween ShakeRotation(Transform& transform, float seconds, Vector3 strengthDegrees, int vibrato, float randomness,
                    bool fadeOut);

// A colour property of a shared material ("_Color", "_EmissionColor"). Names up to 39 bytes; a
// missing material or a longer name gives an inert handle and a logged error.
Tween MaterialColor(const MaterialPtr& material, std::string_view property, Color end, float seconds);
// The additive version (see BlendableColor).
Tween BlendableMaterialColor(const MaterialPtr& material, std::string_view property, Color end, float seconds);

}  // namespace engine::tween
