#pragma once
// Shared materials: every renderer that uses a material sees its changes at once.
// Colour properties are read and written by name ("_Color", "_EmissionColor").
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/math.hpp"
#include "engine/core/resources.hpp"

namespace engine {

class Texture;

// An asset (a named resource), made on any thread; its colours are changed on the main thread.
class Material : public Resource {
 public:
  explicit Material(std::string materialName = "Material", Color color = Color::White()) {
    name = std::move(materialName);
    SetColor("_Color", color);
    SetColor("_EmissionColor", Color::Black());
  }

  // Unknown properties read as transparent black.
  Color GetColor(std::string_view property) const {
    for (const auto& p : colors_) {
      if (p.first == property) return p.second;
    }
    return Color::Clear();
  }
  void SetColor(std::string_view property, Color c) {
    for (auto& p : colors_) {
      if (p.first == property) {
        p.second = c;
        return;
      }
    }
    colors_.emplace_back(std::string(property), c);
  }
  // Convenience for the main colour.
  Color color() const { return GetColor("_Color"); }
  void SetColor(Color c) { SetColor("_Color", c); }

  // Drawing settings read by the renderer.
  std::shared_ptr<Texture> texture;
  bool transparent = false;  // blended, drawn after opaque geometry
  // With `transparent`: adds its colour (times alpha) to what is behind instead of mixing with it,
  // so a tinted pane brightens what it covers and never muddies it.
  bool additive = false;
  bool unlit = false;
  bool doubleSided = false;
  float glossiness = 0.3f;

 private:
  std::vector<std::pair<std::string, Color>> colors_;
};

using MaterialPtr = std::shared_ptr<Material>;

}  // namespace engine
