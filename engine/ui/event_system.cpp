/*
 * Answers raycasts, lays out and draws the UI with one shared tree walk that takes a different
 * visitor for each job. WalkAll sorts the root canvases bottom to top, refreshes each and descends
 * through WalkNode, which lays out an object, fills a Node and passes it to the visitor before
 * going to the children. Group alpha, raycast blocking and pressed scale travel down in State,
 * while one depth counter runs across all canvases. Raycasts collect hits in drawing order and
 * reverse them at the end, so drawing and picking agree on what is on top.
 */
#include "engine/ui/event_system.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <typeinfo>
#include <cmath>

#include "engine/core/gameobject.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/canvas_group.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/rect_transform.hpp"

namespace engine {

namespace {

// Drawing-only map p' = offset + p·scale (a pressed button's shrink), composed down the tree.
struct Visual {
  Vector2 offset{0.f};
  float scale = 1.f;
  Vector2 Apply(Vector2 p) const { return offset + p * scale; }
  Rect Apply(const Rect& r) const {
    const Vector2 a = Apply(Vector2(r.x, r.y));
    return {a.x, a.y, r.width * scale, r.height * scale};
  }
};

// What a visitor learns about one object. The graphic pointers are null when the component is
// missing or disabled, so visitors need no enabled check of their own.
struct Node {
  GameObject* go = nullptr;
  const Canvas* canvas = nullptr;
  Image* image = nullptr;
  RawImage* raw = nullptr;
  Text* text = nullptr;
  Rect hitRect;           // layout rectangle, window pixels
  Rect drawRect;          // as drawn (pressed scale applied)
  float pixelsPerUnit = 1;  // window pixels per local unit, as drawn
  float alpha = 1;
  bool blocksRaycasts = true;
  int depth = 0;
};

// Inherited values, passed by value down the walk: a change made at one object reaches its subtree
// but not its siblings.
struct State {
  float alpha = 1;
  bool blocksRaycasts = true;
  Visual visual;
};

enum class Kind : std::uint8_t { Other, Rect, Image, RawImage, Text, Button, Group };

// What a component is to the layout walk. dynamic_cast costs far more than the walk itself, so
// each concrete type is classified once and then recognised by its type_info.
Kind Classify(Component& c) {
  struct Entry {
    const std::type_info* type;
    Kind kind;
  };
  static std::array<Entry, 64> known{};
  static std::size_t count = 0;
  const std::type_info& type = typeid(c);
  for (std::size_t i = 0; i < count; ++i) {
    // Compares addresses, which is cheap. Should a type have two type_info objects, it would take
    // two entries with the same kind.
    if (known[i].type == &type) return known[i].kind;
  }
  Kind k = Kind::Other;
  if (dynamic_cast<RectTransform*>(&c)) k = Kind::Rect;
  else if (dynamic_cast<Image*>(&c)) k = Kind::Image;
  else if (dynamic_cast<RawImage*>(&c)) k = Kind::RawImage;
  else if (dynamic_cast<Text*>(&c)) k = Kind::Text;
  else if (dynamic_cast<Button*>(&c)) k = Kind::Button;
  else if (dynamic_cast<CanvasGroup*>(&c)) k = Kind::Group;
  // Once the table is full, further types still classify correctly but pay for the casts at each
  // visit.
  if (count < known.size()) known[count++] = {&type, k};
  return k;
}

// Visits the object first, then its children in order. `state` is a private copy for this subtree;
// `depth` is shared by reference, so numbering continues across siblings and canvases.
template <class Visitor>
void WalkNode(Transform& t, const LocalRect& parentRect, const Canvas& canvas, State state, int& depth, Visitor& visit) {
  GameObject& go = t.gameObject();
  // An inactive object ends the descent here: its subtree is not laid out, visited or given depth
  // numbers.
  if (!go.activeInHierarchy()) return;
  Node n;
  n.go = &go;
  n.canvas = &canvas;
  const RectTransform* rt = nullptr;
  const Button* button = nullptr;
  for (const auto& c : go.components()) {
    Component* comp = c.get();
    switch (Classify(*comp)) {
      case Kind::Rect: rt = static_cast<RectTransform*>(comp); break;
      case Kind::Image: n.image = static_cast<Image*>(comp)->enabled() ? static_cast<Image*>(comp) : nullptr; break;
      case Kind::RawImage: n.raw = static_cast<RawImage*>(comp)->enabled() ? static_cast<RawImage*>(comp) : nullptr; break;
      case Kind::Text: n.text = static_cast<Text*>(comp)->enabled() ? static_cast<Text*>(comp) : nullptr; break;
      case Kind::Button: button = static_cast<Button*>(comp); break;
      case Kind::Group: {
        const auto* g = static_cast<CanvasGroup*>(comp);
        if (g->enabled()) {
          // The group's own object is affected too, since its Node is filled after this loop
          // whatever the order of the components.
          state.alpha *= g->alpha();
          state.blocksRaycasts = state.blocksRaycasts && g->blocksRaycasts;
        }
        break;
      }
      case Kind::Other: break;
    }
  }
  const bool isCanvasRoot = &go == &canvas.gameObject();
  // The root canvas uses its own rectangle even if it also has a RectTransform, because Refresh
  // owns its position. An object without a RectTransform passes its parent's rectangle on.
  LocalRect rect = isCanvasRoot ? canvas.localRect() : rt ? rt->Layout(parentRect) : parentRect;

  // Must be read after Layout, which may have just moved this transform.
  const Matrix4& m = t.localToWorldMatrix();
  if (button && button->isPressed() && button->transition == ButtonTransition::Scale) {
    // The pivot is first mapped through the scales of pressed buttons above, then held fixed. With
    // pivot x 100, offset 0 and pressedScale 0.92, the offset becomes 100 - 92 = 8: x 100 stays at
    // 8 + 92 = 100, and x 200 moves to 8 + 184 = 192.
    const Vector2 pivot = state.visual.Apply(Vector2(m[3][0], m[3][1]));
    state.visual.offset = pivot + (state.visual.offset - pivot) * button->pressedScale;
    state.visual.scale *= button->pressedScale;
  }
  n.hitRect = detail::ToScreen(m, rect);
  n.drawRect = state.visual.Apply(n.hitRect);
  // The length of the matrix's Y axis is the scale in window pixels, and a rotation does not
  // change it. Corner radius, font size and outline width are multiplied by it.
  n.pixelsPerUnit = std::hypot(m[1][0], m[1][1]) * state.visual.scale;
  n.alpha = state.alpha;
  n.blocksRaycasts = state.blocksRaycasts;
  n.depth = depth++;
  visit(n);

  const auto& children = t.children();
  for (std::size_t i = 0; i < children.size(); ++i) WalkNode(*children[i], rect, canvas, state, depth, visit);
}

// Root canvases in drawing order, in a reused buffer.
const std::vector<const Canvas*>& SortedCanvases() {
  static std::vector<const Canvas*> sorted = [] {
    std::vector<const Canvas*> v;
    v.reserve(64);  // as many as the canvases' registry holds without growing
    return v;
  }();
  // The buffer is shared by all walks, so a visitor must not start another walk: that would clear
  // the list WalkAll is iterating.
  sorted.clear();
  for (const Canvas* c : Canvas::enabledCanvases()) {
    if (c->isActiveAndEnabled() && c->isRootCanvas()) sorted.push_back(c);
  }
  std::sort(sorted.begin(), sorted.end(), [](const Canvas* a, const Canvas* b) {
    // Serials are unique, so no two canvases compare equal and the unstable sort still gives one
    // fixed order.
    return a->sortOrder != b->sortOrder ? a->sortOrder < b->sortOrder : a->serial() < b->serial();
  });
  return sorted;
}

template <class Visitor>
void WalkAll(Visitor& visit) {
  int depth = 0;
  for (const Canvas* c : SortedCanvases()) {
    // Comes before the walk because the world matrices below depend on the canvas transform.
    c->Refresh();
    WalkNode(c->transform(), c->localRect(), *c, State{}, depth, visit);
  }
}

Color WithAlpha(Color c, float alpha) { return {c.r, c.g, c.b, c.a * alpha}; }

struct RaycastVisitor {
  Vector2 point;
  std::vector<RaycastResult>* out;
  void Hit(const Node& n, Graphic* g) {
    out->push_back({n.go, g, n.canvas, n.canvas->sortOrder, n.depth, n.hitRect});
  }
  void operator()(const Node& n) {
    if (!n.blocksRaycasts || !n.hitRect.Contains(point)) return;
    // Same order as in DrawVisitor: image, raw image, text. After the final reversal, a text on
    // the same object is reported ahead of its image.
    if (n.image && n.image->raycastTarget) Hit(n, n.image);
    if (n.raw && n.raw->raycastTarget) Hit(n, n.raw);
    if (n.text && n.text->raycastTarget) Hit(n, n.text);
  }
};

struct DrawVisitor {
  DrawList2D* out;
  void operator()(const Node& n) {
    if (n.alpha <= 0.f) return;
    if (n.image) DrawImage(n, *n.image);
    if (n.raw) DrawRaw(n, *n.raw);
    if (n.text) DrawText(n, *n.text);
  }
  void DrawImage(const Node& n, const Image& img) const {
    const Color c = WithAlpha(img.tintedColor(), n.alpha);
    if (c.a <= 0.f || n.drawRect.width <= 0.f || n.drawRect.height <= 0.f) return;
    Quad2D q;
    q.rect = n.drawRect;
    q.color = c;
    if (img.sprite()) {
      q.texture = img.sprite().get();
    } else if (img.cornerRadius() > 0.f) {
      q.kind = QuadKind::Rounded;
      // Capped at half the shorter side, where the corners meet: 40 units at 2 pixels per unit on
      // a 100 × 60 quad give min(80, 30) = 30.
      q.radius = std::min(img.cornerRadius() * n.pixelsPerUnit, 0.5f * std::min(q.rect.width, q.rect.height));
    }
    out->Add(q);
  }
  void DrawRaw(const Node& n, const RawImage& raw) const {
    const Color c = WithAlpha(raw.tintedColor(), n.alpha);
    if (!raw.texture || c.a <= 0.f || n.drawRect.width <= 0.f || n.drawRect.height <= 0.f) return;
    Quad2D q;
    q.rect = n.drawRect;
    q.color = c;
    q.texture = raw.texture.get();
    q.uv = raw.uvRect;
    out->Add(q);
  }
  void DrawText(const Node& n, const Text& txt) const {
    const Color c = WithAlpha(txt.tintedColor(), n.alpha);
    const float size = txt.fontSize() * n.pixelsPerUnit;
    // Text below half a pixel is skipped. The rectangle is not tested, unlike for images, so an
    // empty one still reaches the font.
    if (c.a <= 0.f || txt.text().empty() || size < 0.5f) return;
    const FontPtr& font = txt.font();
    if (!font) return;
    font->AppendQuads(txt.text(), size, c, n.drawRect, txt.alignment(), *out, txt.outlineWidth() * n.pixelsPerUnit,
                      WithAlpha(txt.outlineColor(), n.alpha));
  }
};

struct LayoutVisitor {
  void operator()(const Node&) {}
};

}  // namespace

void EventSystem::RaycastAll(Vector2 point, std::vector<RaycastResult>& out) {
  out.clear();
  // A point with a NaN or infinite coordinate hits nothing, and `out` is already empty.
  if (!std::isfinite(point.x) || !std::isfinite(point.y)) return;
  RaycastVisitor v{point, &out};
  WalkAll(v);
  std::reverse(out.begin(), out.end());
}

const std::vector<RaycastResult>& EventSystem::RaycastAll(Vector2 point) {
  static std::vector<RaycastResult> results = [] {
    std::vector<RaycastResult> v;
    v.reserve(64);
    return v;
  }();
  RaycastAll(point, results);
  return results;
}

bool EventSystem::IsPointerOverUI(Vector2 point) { return !RaycastAll(point).empty(); }

Button* EventSystem::ButtonAt(Vector2 point) {
  const auto& hits = RaycastAll(point);
  // Interactability is not checked here, so a disabled button is returned as well; callers have to
  // ask the button.
  return hits.empty() ? nullptr : hits.front().gameObject->GetComponentInParent<Button>();
}

void EventSystem::LayoutAll() {
  // The visitor does nothing because layout happens inside the walk itself.
  LayoutVisitor v;
  WalkAll(v);
}

void EventSystem::FillOverlay(DrawList2D& out) {
  out.Clear();
  DrawVisitor v{&out};
  WalkAll(v);
}

}  // namespace engine
