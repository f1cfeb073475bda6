/*
 * Turns anchors, pivot and size into a local position and rectangle, and keeps them in step with a
 * Transform that other code may move. Layout does the work for a given parent rectangle; Sync
 * finds that rectangle by climbing to the parents and then calls Layout. Getters that depend on
 * layout sync first, and setters of layout values sync before and after the change. The mutable
 * fields remember the last layout, which is how a move from outside is told from the layout's own
 * write.
 */
#include "engine/ui/rect_transform.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/gameobject.hpp"
#include "engine/ui/canvas.hpp"

namespace engine {

namespace detail {
namespace {
const Canvas* RootCanvasOn(const GameObject& go) {
  const Canvas* c = go.GetComponent<Canvas>();
  return c && c->isRootCanvas() ? c : nullptr;
}
}  // namespace

LocalRect NodeRect(const Transform& node) {
  if (const Canvas* c = RootCanvasOn(node.gameObject())) {
    c->Refresh();
    return c->localRect();
  }
  if (const RectTransform* rt = node.gameObject().GetComponent<RectTransform>()) return rt->rect();
  const Transform* p = node.parent();
  // Without a rectangle of its own the node hands on its parent's. The climb ends at a root canvas
  // or, if there is none, with an empty rectangle at the top object.
  return p ? NodeRect(*p) : LocalRect{};
}
}  // namespace detail

namespace {
// The setters ignore a vector with a NaN or infinite component as a whole, so they cannot feed one
// into the stored layout values.
bool Finite(Vector2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }
}  // namespace

LocalRect RectTransform::Layout(const LocalRect& parent) const {
  const Vector2 amin = parent.min + anchorMin_ * parent.size;
  const Vector2 amax = parent.min + anchorMax_ * parent.size;
  // The pivot picks a point within the anchor span. In a parent 1080 wide with min.x -540, both
  // anchors at x 1 give 540; an anchored x of -50 then puts the local x at 490.
  const Vector2 reference = amin + (amax - amin) * pivot_;
  Transform& t = transform();
  const Vector3 local = t.localPosition();
  const Vector2 localXY(local.x, local.y);
  if (!tracked_) {
    // The first layout adopts the position the Transform already has, instead of moving the object
    // to a default place.
    anchored_ = localXY - reference;
    tracked_ = true;
  } else if (localXY != written_) {
    anchored_ = localXY - reference_;  // the Transform was moved directly: follow it
  }
  // Stored after the check above, which needs the old reference: with reference 540 and x moved
  // from 490 to 500, the anchored x becomes -40. If the parent has meanwhile grown so that the new
  // reference is 600, the element lands at 560.
  reference_ = reference;
  // A negative size (margins wider than the parent) is an empty rectangle, not an inverted one.
  size_ = glm::max((amax - amin) + sizeDelta_, Vector2(0.f));
  const Vector2 want = anchored_ + reference;
  // z is passed through untouched, and an unchanged position is not written again.
  if (want != localXY) t.SetLocalPosition({want.x, want.y, local.z});
  written_ = want;
  return {-pivot_ * size_, size_};
}

LocalRect RectTransform::Sync() const {
  if (const Canvas* c = gameObject().GetComponent<Canvas>(); c && c->isRootCanvas()) {
    c->Refresh();  // the canvas owns this transform
    size_ = c->size();
    return c->localRect();
  }
  const Transform* p = transform().parent();
  return Layout(p ? detail::NodeRect(*p) : LocalRect{});
}

// Lays out with the old values first, so a Transform moved meanwhile keeps its anchored
// position, then again with the new ones, so the Transform is right at once.
template <class F>
void RectTransform::Change(F&& apply) {
  Sync();
  apply();
  Sync();
}

void RectTransform::SetAnchorMin(Vector2 v) {
  if (Finite(v)) Change([&] { anchorMin_ = v; });
}
void RectTransform::SetAnchorMax(Vector2 v) {
  if (Finite(v)) Change([&] { anchorMax_ = v; });
}
void RectTransform::SetAnchors(Vector2 min, Vector2 max) {
  if (Finite(min) && Finite(max)) Change([&] {
      anchorMin_ = min;
      anchorMax_ = max;
    });
}
void RectTransform::SetPivot(Vector2 v) {
  if (Finite(v)) Change([&] { pivot_ = v; });
}
void RectTransform::SetSizeDelta(Vector2 v) {
  if (Finite(v)) Change([&] { sizeDelta_ = v; });
}

Vector2 RectTransform::anchoredPosition() const {
  Sync();
  return anchored_;
}

void RectTransform::SetAnchoredPosition(Vector2 p) {
  // The first sync leaves the Transform equal to written_, so the second keeps this new value
  // instead of taking the old position back.
  if (Finite(p)) Change([&] { anchored_ = p; });
}

Vector2 RectTransform::size() const { return Sync().size; }
LocalRect RectTransform::rect() const { return Sync(); }

Rect detail::ToScreen(const Matrix4& m, const LocalRect& r) {
  float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (int i = 0; i < 4; ++i) {
    // Bit 0 of i picks the right side and bit 1 the top, which covers the four corners. All are
    // needed because a rotated rectangle can have its extremes at any of them.
    const Vector4 p = m * Vector4(r.min.x + ((i & 1) ? r.size.x : 0.f), r.min.y + ((i & 2) ? r.size.y : 0.f), 0.f, 1.f);
    x0 = std::min(x0, p.x);
    y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x);
    y1 = std::max(y1, p.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

Rect RectTransform::screenRect() const {
  const LocalRect r = Sync();
  return detail::ToScreen(transform().localToWorldMatrix(), r);
}

Vector3 RectTransform::position() const {
  Sync();
  return transform().position();
}

void RectTransform::SetPosition(Vector3 p) {
  if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return;
  Sync();  // parents in place first, so the world position lands where asked
  transform().SetPosition(p);
  // Sees a local position that differs from written_ and turns it into the new anchored position.
  Sync();
}

Vector3 RectTransform::localScale() const { return transform().localScale(); }
void RectTransform::SetLocalScale(Vector3 s) { transform().SetLocalScale(s); }

}  // namespace engine
