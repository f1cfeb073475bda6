#pragma once
// Position, rotation and scale in a hierarchy. Children are ordered and reached by index.
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"

namespace engine {

class Transform final : public Component {
 public:
  Transform() = default;
  Transform(const Transform& o);

  Vector3 localPosition() const { return localPosition_; }
  Quaternion localRotation() const { return localRotation_; }
  Vector3 localScale() const { return localScale_; }
  Vector3 localEulerAngles() const { return ToEuler(localRotation_); }
  void SetLocalPosition(Vector3 p);
  void SetLocalRotation(Quaternion q);
  void SetLocalScale(Vector3 s);
  // Both in one change (one stamp, one walk of the children).
  void SetLocalPositionAndRotation(Vector3 p, Quaternion q);
  void SetLocalEulerAngles(Vector3 e) { SetLocalRotation(Euler(e)); }

  Vector3 position() const;
  Quaternion rotation() const;
  Vector3 eulerAngles() const { return ToEuler(rotation()); }
  Vector3 lossyScale() const;
  void SetPosition(Vector3 p);
  void SetRotation(Quaternion q);
  void SetEulerAngles(Vector3 e) { SetRotation(Euler(e)); }
  void SetPositionAndRotation(Vector3 p, Quaternion q);

  Vector3 forward() const { return rotation() * Vector3(0, 0, 1); }
  Vector3 right() const { return rotation() * Vector3(1, 0, 0); }
  Vector3 up() const { return rotation() * Vector3(0, 1, 0); }

  const Matrix4& localToWorldMatrix() const;
  Matrix4 worldToLocalMatrix() const;
  Vector3 TransformPoint(Vector3 p) const;
  Vector3 InverseTransformPoint(Vector3 p) const;
  Vector3 TransformDirection(Vector3 d) const { return rotation() * d; }
  Vector3 InverseTransformDirection(Vector3 d) const { return glm::inverse(rotation()) * d; }

  // Turns +Z towards the world point, with `up` as the up hint.
  void LookAt(Vector3 worldPoint, Vector3 up = {0, 1, 0});
  void Rotate(Vector3 eulerDegrees, bool worldSpace = false);
  void Translate(Vector3 delta, bool worldSpace = false);

  Transform* parent() const { return parent_; }
  // Keeps the world pose when `worldPositionStays`, else the local values.
  void SetParent(Transform* parent, bool worldPositionStays = true);
  int childCount() const { return static_cast<int>(children_.size()); }
  Transform* GetChild(int index) const;
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsLastSibling();
  Transform* Find(std::string_view childName) const;
  Transform* root();
  bool IsChildOf(const Transform& other) const;
  const std::vector<Transform*>& children() const { return children_; }

  // Changes whenever this transform's world matrix changes (its own edit or a parent's).
  std::uint64_t changeStamp() const { return stamp_; }

 private:
  friend class GameObject;
  friend class Engine;
  void MarkDirty();
  void Recompute() const;

  Vector3 localPosition_{0.f};
  Quaternion localRotation_ = QuaternionIdentity();
  Vector3 localScale_{1.f};
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
  mutable Matrix4 world_{1.f};
  mutable Quaternion worldRotation_ = QuaternionIdentity();
  mutable bool dirty_ = true;
  std::uint64_t stamp_ = 0;
};

}  // namespace engine
