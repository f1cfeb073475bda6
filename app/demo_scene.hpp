#pragma once
// A small scene that shows the drawing layer at work until the game's own scenes land: a tube
// with gates and labels, rolling balls, a box, a burst, a trail, runners and a UI-like overlay.
#include <memory>

#include "engine/core/engine.hpp"
#include "engine/render/draw2d.hpp"

namespace app {

void BuildDemoScene(engine::Scene& scene);

// The demo's 2D layer (the UI toolkit's job once it lands): a top bar and a start button.
class DemoOverlay : public engine::System, public engine::OverlaySource {
 public:
  DemoOverlay();
  const engine::DrawList2D& overlay() const override { return list_; }
  void OnLateUpdate() override;

 private:
  engine::DrawList2D list_;
};

}  // namespace app
