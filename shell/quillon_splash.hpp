#pragma once
// The splash: on the logo image, fades the logo in and out while the game scene loads behind it,
// then lets the game scene take over and fades the whole splash canvas (kept across the change of
// scene) away on top of the game before destroying it.
//   0.25 s blank, 0.66 s fade-in, 1 s hold, 0.66 s fade-out: the logo is gone at 2.57 s.
#include "engine/ui/canvas_group.hpp"
#include "game/common.hpp"
#include "shell/async_scene_transfer.hpp"

namespace Quillon {

class QuillonSplash : public engine::Behaviour {
 public:
  static constexpr float kBlank = 0.25f, kFade = 0.66f, kHold = 1.f;

  // Finds the canvas group (this object or its nearest ancestor that has one) and keeps its object
  // across the change of scene, the logo image on this object and the first scene transfer.
  void Awake() override;
  // The fade sequence; its end calls OnFadeComplete.
  void Start() override;
  // Lets the game scene activate and fades the canvas out; the fade's end calls DestroyCanvas.
  void OnFadeComplete();
  // Destroys the canvas and asks the engine to release what nothing references any longer.
  void DestroyCanvas();

 private:
  engine::Ref<engine::CanvasGroup> canvasGroup;
  engine::Ref<engine::Image> image;
  engine::Ref<AsyncSceneTransfer> sceneTransfer;
};

}  // namespace Quillon
