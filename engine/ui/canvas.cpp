/*
 * Keeps the list of enabled canvases and fits each root canvas to the window. OnEnable adds a
 * canvas, OnDisable and the destructor take it out, and registered_ keeps repeated calls harmless.
 * Sizes derive from scaleFactor(), which Refresh also writes to the transform, so Refresh must run
 * before world positions below the canvas are read.
 */
#include "engine/ui/canvas.hpp"

#include <algorithm>

#include "engine/core/gameobject.hpp"
#include "engine/core/platform.hpp"

namespace engine {

namespace {
std::vector<Canvas*>& Registry() {
  // Room for every canvas a game shows at once, so showing one during play allocates nothing.
  static std::vector<Canvas*> canvases = [] {
    std::vector<Canvas*> v;
    v.reserve(64);
    return v;
  }();
  return canvases;
}
std::uint64_t g_nextSerial = 1;
}  // namespace

Canvas::Canvas() : serial_(g_nextSerial++) {}
// The copy gets a new serial, so it stacks above the original at equal sortOrder. It starts
// unregistered, because the list holds the original's pointer, not this one.
Canvas::Canvas(const Canvas& o)
    : Behaviour(o), referenceResolution(o.referenceResolution),
      sortOrder(o.sortOrder),
      capturesPointer(o.capturesPointer),
      serial_(g_nextSerial++) {}
Canvas::~Canvas() { Unregister(); }

const std::vector<Canvas*>& Canvas::enabledCanvases() { return Registry(); }

void Canvas::OnEnable() {
  if (!registered_) Registry().push_back(this);
  registered_ = true;
}
void Canvas::OnDisable() { Unregister(); }

void Canvas::Unregister() {
  if (!registered_) return;
  auto& r = Registry();
  r.erase(std::remove(r.begin(), r.end(), this), r.end());
  registered_ = false;
}

float Canvas::scaleFactor() const {
  const float w = static_cast<float>(std::max(Screen::width, 1));
  const float h = static_cast<float>(std::max(Screen::height, 1));
  const float rw = referenceResolution.x > 1.f ? referenceResolution.x : 1.f;
  const float rh = referenceResolution.y > 1.f ? referenceResolution.y : 1.f;
  // The smaller ratio keeps the whole reference visible: a 1080 × 2400 window gives min(1, 1.25) =
  // 1, hence a size of 1080 × 2400 units.
  return std::min(w / rw, h / rh);
}

Vector2 Canvas::size() const {
  const float s = scaleFactor();
  return {static_cast<float>(std::max(Screen::width, 1)) / s, static_cast<float>(std::max(Screen::height, 1)) / s};
}

LocalRect Canvas::localRect() const {
  const Vector2 s = size();
  return {-s * 0.5f, s};
}

bool Canvas::isRootCanvas() const {
  const Transform* p = transform().parent();
  // Starts at the parent, as a search from this object would find this canvas itself.
  return !p || !p->gameObject().GetComponentInParent<Canvas>();
}

void Canvas::Refresh() const {
  Transform& t = transform();
  const float s = scaleFactor();
  const Vector3 centre(static_cast<float>(std::max(Screen::width, 1)) * 0.5f,
                       static_cast<float>(std::max(Screen::height, 1)) * 0.5f, 0.f);
  if (t.localScale() != Vector3(s, s, 1.f)) t.SetLocalScale({s, s, 1.f});
  if (t.rotation() != QuaternionIdentity()) t.SetRotation(QuaternionIdentity());
  if (t.position() != centre) t.SetPosition(centre);
}

}  // namespace engine
