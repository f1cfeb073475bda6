/*
 * Builds tweens over transforms and material colours by pairing a getter and a setter with an end
 * value and a kind, then handing them to detail::OnObject or detail::Make. Most functions stop
 * there. LookAt, LocalPath and ShakeRotation also look up the new tween's slot with LiveSlot and
 * write extra settings into it before returning the handle. Material tweens go through Make with
 * no transform involved, so no target is set on them here.
 */
#include "engine/tween/shortcuts.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/core/log.hpp"
#include "engine/core/random.hpp"
#include "engine/tween/detail/object_tween.hpp"
#include "engine/tween/detail/pool.hpp"

namespace engine::tween {

namespace {

// One axis of a vector property (local position or local scale).
template <int Axis, Vector3 (Transform::*Get)() const, void (Transform::*Set)(Vector3)>
Tween OneAxis(Transform& transform, float end, float seconds) {
  // The member functions are template arguments, so both lambdas need no captures and take no
  // accessor storage for member pointers.
  return detail::OnObject<float>(
      transform, detail::Kind::Value, [](Transform& t) { return (t.*Get)()[Axis]; },
      [](Transform& t, float v) {
        // Reads the whole vector again at every step and replaces one component, so the other axes
        // keep whatever they hold at that moment. With (1, 2, 3), a step of LocalY to 5 writes (1,
        // 5, 3), and a LocalX tween can run on the same transform alongside it.
        Vector3 value = (t.*Get)();
        value[Axis] = v;
        (t.*Set)(value);
      },
      end, seconds);
}

template <int Axis>
Tween LocalAxis(Transform& transform, float end, float seconds) {
  return OneAxis<Axis, &Transform::localPosition, &Transform::SetLocalPosition>(transform, end, seconds);
}

template <int Axis>
Tween ScaleAxis(Transform& transform, float end, float seconds) {
  return OneAxis<Axis, &Transform::localScale, &Transform::SetLocalScale>(transform, end, seconds);
}

// A property name stored in place, so material accessors never allocate.
struct PropertyName {
  // Not null-terminated: a 39-character name fills the array and only `size` marks its end. The
  // struct takes 40 bytes, which leaves 24 of the 64 in kAccessorCapacity for the material pointer
  // captured beside it.
  char text[39];
  std::uint8_t size;
  std::string_view view() const { return {text, size}; }
};

// Both accessors capture their own copy of the pointer and the name, so the caller's string need
// not outlive this call.
Tween OnMaterial(const MaterialPtr& material, std::string_view property, Color end, float seconds, detail::Kind kind) {
  PropertyName name{};
  // Must come before the copy below, which trusts the length: 39 characters pass, 40 are refused.
  // It also keeps the later narrowing to one byte lossless.
  if (!material || property.size() > sizeof(name.text)) {
    Log::Error(material ? "tween: material property name too long: " + std::string(property)
                        : "tween: no material to tween");
    return {};
  }
  std::memcpy(name.text, property.data(), property.size());
  name.size = static_cast<std::uint8_t>(property.size());
  return detail::Make<Color>(
      kind, [material, name] { return material->GetColor(name.view()); },
      [material, name](Color c) { material->SetColor(name.view(), c); }, end, seconds);
}

}  // namespace

Tween Position(Transform& transform, Vector3 end, float seconds) {
  return detail::OnObject<Vector3>(
      transform, detail::Kind::Value, [](Transform& t) { return t.position(); },
      [](Transform& t, const Vector3& v) { t.SetPosition(v); }, end, seconds);
}

Tween LocalPosition(Transform& transform, Vector3 end, float seconds) {
  return detail::OnObject<Vector3>(
      transform, detail::Kind::Value, [](Transform& t) { return t.localPosition(); },
      [](Transform& t, const Vector3& v) { t.SetLocalPosition(v); }, end, seconds);
}

Tween LocalX(Transform& transform, float end, float seconds) { return LocalAxis<0>(transform, end, seconds); }
Tween LocalY(Transform& transform, float end, float seconds) { return LocalAxis<1>(transform, end, seconds); }
Tween LocalZ(Transform& transform, float end, float seconds) { return LocalAxis<2>(transform, end, seconds); }

Tween LocalScale(Transform& transform, Vector3 end, float seconds) {
  return detail::OnObject<Vector3>(
      transform, detail::Kind::Value, [](Transform& t) { return t.localScale(); },
      [](Transform& t, const Vector3& v) { t.SetLocalScale(v); }, end, seconds);
}

Tween LocalScaleX(Transform& transform, float end, float seconds) { return ScaleAxis<0>(transform, end, seconds); }
Tween LocalScaleY(Transform& transform, float end, float seconds) { return ScaleAxis<1>(transform, end, seconds); }
Tween LocalScaleZ(Transform& transform, float end, float seconds) { return ScaleAxis<2>(transform, end, seconds); }

// The angles become a single quaternion at the call, so whole turns are lost: 370 degrees about
// one axis ends at the same orientation as 10.
Tween Rotation(Transform& transform, Vector3 eulerDegrees, float seconds) {
  return detail::OnObject<Quaternion>(
      transform, detail::Kind::Rotation, [](Transform& t) { return t.rotation(); },
      [](Transform& t, const Quaternion& q) { t.SetRotation(q); }, Euler(eulerDegrees), seconds);
}

Tween LocalRotation(Transform& transform, Vector3 eulerDegrees, float seconds) {
  return detail::OnObject<Quaternion>(
      transform, detail::Kind::Rotation, [](Transform& t) { return t.localRotation(); },
      [](Transform& t, const Quaternion& q) { t.SetLocalRotation(q); }, Euler(eulerDegrees), seconds);
}

// The current rotation passed as the end is only a placeholder; resolveEnd supplies the real one
// once the tween starts, from wherever the transform is by then.
Tween LookAt(Transform& transform, Vector3 worldPoint, float seconds, Vector3 up) {
  Tween t = detail::OnObject<Quaternion>(
      transform, detail::Kind::Rotation, [](Transform& tr) { return tr.rotation(); },
      [](Transform& tr, const Quaternion& q) { tr.SetRotation(q); }, transform.rotation(), seconds);
  if (detail::Slot* s = detail::LiveSlot(t.handle())) {
    // The callback runs later than this call, so it holds a Ref and checks it instead of keeping
    // the bare reference. A transform that is gone yields the identity.
    Ref<Transform> ref(transform);
    s->resolveEnd = [ref, worldPoint, up]() -> Vector4 {
      Transform* p = ref.get();
      if (!p) return detail::Pack(QuaternionIdentity());
      const Vector3 forward = worldPoint - p->position();
      // Looking at its own position: keep the rotation rather than snapping to identity.
      return detail::Pack(glm::length(forward) < 1e-6f ? p->rotation() : LookRotation(forward, up));
    };
  }
  return t;
}

Tween LocalPath(Transform& transform, std::span<const Vector3> points, float seconds) {
  // back() on an empty span is undefined, so an empty path ends at the present local position.
  const Vector3 end = points.empty() ? transform.localPosition() : points.back();
  Tween t = detail::OnObject<Vector3>(
      transform, detail::Kind::Path, [](Transform& tr) { return tr.localPosition(); },
      [](Transform& tr, const Vector3& v) { tr.SetLocalPosition(v); }, end, seconds);
  // A span owns nothing, so the points are copied into the slot and the caller's array may go away
  // afterwards.
  if (detail::Slot* s = detail::LiveSlot(t.handle())) s->points.assign(points.begin(), points.end());
  return t;
}

Tween ShakeRotation(Transform& transform, float seconds, Vector3 strengthDegrees, int vibrato, float randomness,
                    bool fadeOut) {
  // The end passed here is the rotation at the time of the call, since a shake has no destination
  // of its own.
  Tween t = detail::OnObject<Quaternion>(
      transform, detail::Kind::Shake, [](Transform& tr) { return tr.localRotation(); },
      [](Transform& tr, const Quaternion& q) { tr.SetLocalRotation(q); }, transform.localRotation(), seconds);
  if (detail::Slot* s = detail::LiveSlot(t.handle())) {
    // Uses the duration stored in the slot rather than the raw argument. A vibrato of 10 over 0.25
    // seconds gives 2.5, rounded to 3 shakes; a negative vibrato gives 0.
    const double count = std::max(0.0, static_cast<double>(vibrato) * s->duration);
    // The cap is applied while the value is still a double, because converting one too large for
    // an int is undefined.
    s->shakes = static_cast<int>(std::min(std::round(count), 1e6));
    s->strength = strengthDegrees;
    // NaN is handled first because std::clamp would let it through: every comparison with it is
    // false.
    s->randomness = std::isnan(randomness) ? 0.f : std::clamp(randomness, 0.f, 180.f);
    s->fadeOut = fadeOut;
    // Joins two draws into 64 bits, one in the upper half and one in the lower.
    s->seed = (static_cast<std::uint64_t>(Random::NextUInt()) << 32) | Random::NextUInt();
    // The first side: a diagonal with random signs, so every axis with a strength shakes.
    const std::uint64_t signs = s->seed >> 61;
    // The top three seed bits pick the signs of x, y and z. Bits 101 give (1, -1, 1), normalised
    // to about (0.577, -0.577, 0.577); no component can be zero, so the length is never zero
    // either.
    s->shakeBase = glm::normalize(Vector3(signs & 1 ? 1.f : -1.f, signs & 2 ? 1.f : -1.f, signs & 4 ? 1.f : -1.f));
  }
  return t;
}

Tween MaterialColor(const MaterialPtr& material, std::string_view property, Color end, float seconds) {
  return OnMaterial(material, property, end, seconds, detail::Kind::Value);
}

// Differs from MaterialColor only in the kind, which makes the steps add to the colour instead of
// overwriting it.
Tween BlendableMaterialColor(const MaterialPtr& material, std::string_view property, Color end, float seconds) {
  return OnMaterial(material, property, end, seconds, detail::Kind::Blend);
}

}  // namespace engine::tween
