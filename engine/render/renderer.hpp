#pragma once
// The drawing system: each frame, the main camera's view of every active mesh renderer, runner,
// text mesh, particle system and trail, then the 2D layer of whichever system is an
// OverlaySource. Meshes are instanced: one draw call per (mesh, material), opaque ones first,
// transparent ones after them from far to near. Only this system touches OpenGL; without it
// (headless) every component still runs.
#include <memory>

#include "engine/core/system.hpp"
#include "engine/render/screenshot.hpp"

namespace engine {

class Window;

struct RenderStats {
  int drawCalls = 0;
  int meshInstances = 0;  // in view (the others are culled)
  int glyphs = 0;
  int particles = 0;
  int trailSegments = 0;
  int overlayQuads = 0;
};

class Renderer : public System {
 public:
  // Draws into the window's OpenGL context. If the shaders cannot be built the error is logged
  // and nothing is drawn (ok() is false).
  explicit Renderer(Window& window);
  ~Renderer() override;
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  bool ok() const;
  // The last frame drawn.
  const RenderStats& stats() const;
  int drawCalls() const { return stats().drawCalls; }

  // Screenshots on the game clock, written in OnEndOfFrame.
  void SetScreenshots(ScreenshotPlan plan);
  int screenshotsWritten() const;
  int screenshotFailures() const;
  // Keeps the next frame's pixels in capturedFrame(), read before the frame is shown.
  void CaptureNextFrame();
  const FrameImage& capturedFrame() const;
  // For a hidden window: draw only the frames that are captured (screenshots without a display
  // then cost little more than a headless run).
  void DrawOnlyCapturedFrames(bool on);

  // Copies kept for drawing: meshes of cylinder pieces and textures.
  int meshesKept() const;
  int texturesKept() const;

  void OnRender() override;
  void OnEndOfFrame() override;
  void OnSceneBuilt(Scene& scene, std::vector<std::function<void()>>& work) override;
  // Sends the activated scene's shapes up, so none is first uploaded in a frame of play.
  void OnSceneLoaded() override;
  // Lets go of the copies of meshes and textures that are gone.
  void UnloadUnusedAssets() override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
