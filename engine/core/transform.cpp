/*
 * Derives world poses on demand from a tree of local ones. Pose setters store local values,
 * converting world input through the parent, and MarkDirty then flags and stamps the whole
 * subtree. The first matrix read recomputes up the chain as far as it finds dirty ancestors and
 * caches the result, so const reads still write the mutable cache. Reparenting edits the child
 * lists on both sides and reports to the engine.
 */
#include "engine/core/transform.hpp"

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/engine.hpp"
#include "engine/core/gameobject.hpp"

namespace engine {

namespace {
std::uint64_t g_stampCounter = 0;  // orders world-matrix changes; main thread only
}

// Copies the local pose only: the copy starts without parent or children, and dirty.
Transform::Transform(const Transform& o)
    : Component(o), localPosition_(o.localPosition_), localRotation_(o.localRotation_), localScale_(o.localScale_) {}

void Transform::MarkDirty() {
  dirty_ = true;
  stamp_ = ++g_stampCounter;
  // Descends even through children that are already dirty, since each change must give them a new
  // stamp.
  for (Transform* c : children_) c->MarkDirty();
}

void Transform::Recompute() const {
  if (!dirty_) return;
  // Scale applies first, then rotation, then translation: with scale 2, no rotation and position
  // (5, 0, 0), local (1, 0, 0) lands at (7, 0, 0).
  Matrix4 local = glm::translate(Matrix4(1.f), localPosition_) * glm::mat4_cast(localRotation_) *
                  glm::scale(Matrix4(1.f), localScale_);
  if (parent_) {
    world_ = parent_->localToWorldMatrix() * local;
    // Kept apart from the matrix, whose axes also carry scale.
    worldRotation_ = glm::normalize(parent_->rotation() * localRotation_);
  } else {
    world_ = local;
    worldRotation_ = localRotation_;
  }
  dirty_ = false;
}

const Matrix4& Transform::localToWorldMatrix() const {
  Recompute();
  return world_;
}

Matrix4 Transform::worldToLocalMatrix() const { return glm::inverse(localToWorldMatrix()); }

void Transform::SetLocalPosition(Vector3 p) {
  localPosition_ = p;
  MarkDirty();
}
void Transform::SetLocalRotation(Quaternion q) {
  localRotation_ = glm::normalize(q);
  MarkDirty();
}
void Transform::SetLocalPositionAndRotation(Vector3 p, Quaternion q) {
  localPosition_ = p;
  localRotation_ = glm::normalize(q);
  MarkDirty();
}
void Transform::SetLocalScale(Vector3 s) {
  localScale_ = s;
  MarkDirty();
}

Vector3 Transform::position() const {
  if (!parent_) return localPosition_;
  return Vector3(localToWorldMatrix()[3]);
}

Quaternion Transform::rotation() const {
  if (!parent_) return localRotation_;
  Recompute();
  return worldRotation_;
}

Vector3 Transform::lossyScale() const {
  Vector3 s = localScale_;
  // Multiplies per axis and ignores rotation, so a turned child under an uneven scale gets an
  // approximation.
  for (Transform* p = parent_; p; p = p->parent_) s *= p->localScale_;
  return s;
}

void Transform::SetPosition(Vector3 p) {
  if (parent_) {
    localPosition_ = Vector3(parent_->worldToLocalMatrix() * Vector4(p, 1.f));
  } else {
    localPosition_ = p;
  }
  MarkDirty();
}

void Transform::SetRotation(Quaternion q) {
  q = glm::normalize(q);
  // Cancels the parent's turn: under a parent at 30 degrees about an axis, a world 90 about it is
  // stored as 60.
  localRotation_ = parent_ ? glm::normalize(glm::inverse(parent_->rotation()) * q) : q;
  MarkDirty();
}

void Transform::SetPositionAndRotation(Vector3 p, Quaternion q) {
  SetPosition(p);
  SetRotation(q);
}

Vector3 Transform::TransformPoint(Vector3 p) const { return Vector3(localToWorldMatrix() * Vector4(p, 1.f)); }
Vector3 Transform::InverseTransformPoint(Vector3 p) const { return Vector3(worldToLocalMatrix() * Vector4(p, 1.f)); }

void Transform::LookAt(Vector3 worldPoint, Vector3 up) {
  Vector3 dir = worldPoint - position();
  if (glm::length(dir) < 1e-6f) return;
  SetRotation(LookRotation(dir, up));
}

void Transform::Rotate(Vector3 eulerDegrees, bool worldSpace) {
  Quaternion r = Euler(eulerDegrees);
  if (worldSpace) {
    // Multiplying on the left turns about world axes, on the right (below) about the object's own.
    SetRotation(r * rotation());
  } else {
    SetLocalRotation(localRotation_ * r);
  }
}

void Transform::Translate(Vector3 delta, bool worldSpace) {
  SetPosition(position() + (worldSpace ? delta : rotation() * delta));
}

Transform* Transform::GetChild(int index) const {
  if (index < 0 || index >= childCount()) return nullptr;
  return children_[static_cast<std::size_t>(index)];
}

int Transform::GetSiblingIndex() const {
  if (!parent_) {
    if (const Scene* s = gameObject().scene()) {
      const auto& roots = s->GetRootGameObjects();
      auto it = std::find(roots.begin(), roots.end(), &gameObject());
      return it == roots.end() ? 0 : static_cast<int>(it - roots.begin());
    }
    return 0;
  }
  auto it = std::find(parent_->children_.begin(), parent_->children_.end(), this);
  return static_cast<int>(it - parent_->children_.begin());
}

void Transform::SetSiblingIndex(int index) {
  if (!parent_) return;
  auto& v = parent_->children_;
  v.erase(std::find(v.begin(), v.end(), this));
  // Clamped after the removal: of three children two remain, so index 3 becomes 2, the end.
  // SetAsLastSibling relies on this when it passes the full count.
  index = std::clamp(index, 0, static_cast<int>(v.size()));
  v.insert(v.begin() + index, this);
}

void Transform::SetAsLastSibling() { SetSiblingIndex(parent_ ? parent_->childCount() : 0); }

Transform* Transform::Find(std::string_view childName) const {
  for (Transform* c : children_) {
    if (c->gameObject().name() == childName) return c;
  }
  return nullptr;
}

Transform* Transform::root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return t;
}

bool Transform::IsChildOf(const Transform& other) const {
  for (const Transform* t = this; t; t = t->parent_) {
    if (t == &other) return true;
  }
  return false;
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
  if (parent == parent_) return;
  if (parent && parent->IsChildOf(*this)) return;  // would make a cycle
  // Read before any link changes, because these getters walk the old parent chain.
  Vector3 wp = position();
  Quaternion wr = rotation();
  Vector3 ws = lossyScale();
  Engine* engine = Engine::Current();
  if (!parent_ && engine) engine->RemoveRoot(gameObject());
  if (parent_) {
    auto& v = parent_->children_;
    v.erase(std::find(v.begin(), v.end(), this));
  }
  parent_ = parent;
  if (parent_) parent_->children_.push_back(this);
  if (worldPositionStays) {
    if (parent_) {
      localPosition_ = Vector3(parent_->worldToLocalMatrix() * Vector4(wp, 1.f));
      localRotation_ = glm::normalize(glm::inverse(parent_->rotation()) * wr);
      Vector3 ps = parent_->lossyScale();
      // A world scale of 6 under a parent scale of 2 is stored as 3; a zero parent axis stores 0
      // instead of dividing.
      localScale_ = Vector3(ps.x != 0 ? ws.x / ps.x : 0, ps.y != 0 ? ws.y / ps.y : 0, ps.z != 0 ? ws.z / ps.z : 0);
    } else {
      localPosition_ = wp;
      localRotation_ = wr;
      localScale_ = ws;
    }
  }
  // Needed even when the local values stay, as the new parent gives another world pose.
  MarkDirty();
  if (engine) engine->OnParentChanged(gameObject());
}

}  // namespace engine
