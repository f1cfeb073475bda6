#pragma once
// A hidden window (SDL's offscreen driver under the tests) shared by a suite, and an engine with
// a renderer drawing a small scene into it.
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/engine.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/window.hpp"
#include "tests/support/hidden_window_suite.hpp"

class RenderFixture : public HiddenWindowSuite {
 protected:

  void SetUp() override {
    ASSERT_TRUE(window_);
    engine::RenderSettings::Reset();
    engine_ = std::make_unique<engine::Engine>();
    renderer_ = &engine_->AddSystem<engine::Renderer>(*window_);
    ASSERT_TRUE(renderer_->ok());
  }
  void TearDown() override { engine_.reset(); }

  // A camera at `position` looking along +Z (turned by `euler`), and a light from above-behind.
  engine::Camera& AddCamera(engine::Vector3 position = {0, 0, -10}, engine::Vector3 euler = {0, 0, 0}) {
    auto& go = engine::CreateGameObject("camera");
    go.transform().SetPosition(position);
    go.transform().SetEulerAngles(euler);
    auto& cam = go.AddComponent<engine::Camera>();
    cam.backgroundColor = {0.f, 0.f, 0.4f, 1.f};
    auto& sun = engine::CreateGameObject("sun");
    sun.transform().SetEulerAngles({40, 20, 0});
    sun.AddComponent<engine::Light>();
    return cam;
  }

  engine::GameObject& Mesh(engine::MeshKind kind, engine::MaterialPtr mat, engine::Vector3 pos, float scale = 1.f) {
    auto& go = engine::CreateGameObject("mesh");
    go.transform().SetPosition(pos);
    go.transform().SetLocalScale(engine::Vector3(scale));
    go.AddComponent<engine::MeshRenderer>(kind, std::move(mat));
    return go;
  }

  // Draws one frame and returns its pixels.
  const engine::FrameImage& Draw() {
    renderer_->CaptureNextFrame();
    engine_->Step(1);
    return renderer_->capturedFrame();
  }

  // The pixel where the main camera sees a world point.
  engine::Color32 PixelAt(const engine::FrameImage& img, engine::Vector3 world) {
    engine::Vector3 s = engine::Camera::main()->WorldToScreenPoint(world);
    return img.Pixel(static_cast<int>(s.x), static_cast<int>(s.y));
  }

  std::unique_ptr<engine::Engine> engine_;
  engine::Renderer* renderer_ = nullptr;
};

// Colour tests: which channel dominates, with some room for lighting.
inline bool Near(engine::Color32 a, engine::Color32 b, int tolerance = 12) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}
inline bool Reddish(engine::Color32 c) { return c.r > 120 && c.g < c.r / 2 && c.b < c.r / 2; }
inline bool Greenish(engine::Color32 c) { return c.g > 120 && c.r < c.g / 2 && c.b < c.g / 2; }
namespace engine {
inline std::ostream& operator<<(std::ostream& o, Color32 c) {
  return o << "(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << "," << int(c.a) << ")";
}
}  // namespace engine
