/*
 * Runs as a chain of tween callbacks: Start's sequence ends in OnFadeComplete, which releases the
 * held scene load and starts the canvas fade, and that fade ends in DestroyCanvas. Awake looks up
 * the references they share; any of them may be empty, so they are checked before use.
 */
#include "shell/quillon_splash.hpp"

#include "engine/tween/ui_shortcuts.hpp"

namespace Quillon {

using namespace ballgate;

void QuillonSplash::Awake() {
  canvasGroup = gameObject().GetComponentInParent<engine::CanvasGroup>();
  // Without a group there is no canvas to keep (and DestroyCanvas does nothing).
  if (canvasGroup) SceneManager::DontDestroyOnLoad(canvasGroup->gameObject());
  image = GetComponent<Image>();
  sceneTransfer = FindObjectOfType<AsyncSceneTransfer>();
}

void QuillonSplash::Start() {
  // The tweens may outlast this object, so their callbacks go through a Ref and do nothing once it
  // is gone.
  Ref<QuillonSplash> self(this);
  auto done = [self] {
    if (QuillonSplash* s = self.get()) s->OnFadeComplete();
  };
  tween::Sequence sequence = tween::NewSequence();
  if (Image* logo = image.get()) {
    logo->SetColor({1.f, 1.f, 1.f, 0.f});
    sequence.AppendInterval(kBlank)
        .Append(tween::ImageAlpha(*logo, 1.f, kFade))
        .AppendInterval(kHold)
        .Append(tween::ImageAlpha(*logo, 0.f, kFade).OnComplete(done));
  } else {
    // No logo to fade: the sequence still takes its time before the hand-over.
    sequence.AppendInterval(kBlank + kFade + kHold + kFade).OnComplete(done);
  }
}

void QuillonSplash::OnFadeComplete() {
  // Ahead of the group check: the game scene has to take over even when there is no canvas to
  // fade.
  if (AsyncSceneTransfer* transfer = sceneTransfer.get()) transfer->Transfer();
  engine::CanvasGroup* group = canvasGroup.get();
  if (!group) return;
  Ref<QuillonSplash> self(this);
  tween::GroupAlpha(*group, 0.f, kFade).OnComplete([self] {
    if (QuillonSplash* s = self.get()) s->DestroyCanvas();
  });
}

void QuillonSplash::DestroyCanvas() {
  engine::CanvasGroup* group = canvasGroup.get();
  if (!group) return;
  engine::Destroy(group->gameObject());
  Resources::UnloadUnusedAssets();
}

}  // namespace Quillon
