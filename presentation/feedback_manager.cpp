/*
 * Shows short-lived feedback by reusing objects made beforehand. PopScore takes the next label of
 * a ring and runs one tween on it, kept in popTw_ under the same index so the two can be stopped
 * together. CastleBreak shakes the camera and asks UIManager for the flash, while PopBall scales a
 * ball's look. A stage reset ends the shake and hides every label.
 */
#include "presentation/feedback_manager.hpp"

#include <charconv>

#include "engine/render/camera.hpp"
#include "engine/tween/shortcuts.hpp"
#include "game/custom_event_manager.hpp"
#include "presentation/ui_manager.hpp"

namespace ballgate {

using tween::Ease;

void FeedbackManager::Awake() { TakeSlot(instance, this); }

void FeedbackManager::Start() {
  if (auto* events = CustomEventManager::instance.get()) {
    events->ResetStageEvent.AddListener(this, &FeedbackManager::ResetFeedback);
  }
}

void FeedbackManager::PopScore(Vector3 world, int gems) {
  // The index runs from 0 to 23 and wraps, so a 25th pop takes label 0 again, even if that one is
  // still fading.
  if (popCnt < 0 || popCnt >= kPops) popCnt = 0;
  const int slot = popCnt++;
  TextMesh* text = pops[static_cast<std::size_t>(slot)].get();
  if (!text) return;
  char buf[16];
  buf[0] = '+';
  auto end = std::to_chars(buf + 1, buf + sizeof buf, gems).ptr;
  const std::string_view label(buf, static_cast<std::size_t>(end - buf));
  if (text->text() != label) text->SetText(label);  // a new text is laid out anew
  Transform& t = text->transform();
  // Facing the camera, upright.
  if (const Camera* cam = Camera::main()) t.SetRotation(cam->transform().rotation());
  t.SetPosition(world);
  t.SetLocalScale(Vector3(0.4f));
  text->color.a = 1.f;
  text->outlineColor.a = 1.f;
  text->gameObject().SetActive(true);
  // The label's previous pop may still be running; its updates and its final hide would act on the
  // new text.
  popTw_[static_cast<std::size_t>(slot)].Kill(false);
  Ref<TextMesh> ref(text);
  const Vector3 from = world;
  // One tween drives the pop: a quick swell, the rise and the fade over its second half.
  popTw_[static_cast<std::size_t>(slot)] =
      tween::To([] { return 0.f; },
                [ref, from](float u) {
                  TextMesh* m = ref.get();
                  if (!m) return;
                  // The scale goes from 0.4 to 1.2 at u = 0.15, then settles to 1 at u = 0.35; at
                  // u = 0.25 it is 1.1.
                  const float swell = u < 0.15f ? 0.4f + 0.8f * (u / 0.15f) : 1.2f - 0.2f * Clamp01((u - 0.15f) / 0.2f);
                  m->transform().SetLocalScale(Vector3(swell));
                  // The rise slows towards the top: halfway through, the label has already climbed
                  // 1.05 of its 1.4 units.
                  m->transform().SetPosition(from + Vector3(0.f, kPopRise * (1.f - (1.f - u) * (1.f - u)), 0.f));
                  // Opaque up to u = 0.5, half faded at 0.75, gone at 1.
                  const float a = 1.f - Clamp01((u - 0.5f) / 0.5f);
                  m->color.a = a;
                  m->outlineColor.a = a;
                },
                1.f, kPopSeconds)
          .SetEase(Ease::Linear)
          .OnComplete([ref] {
            if (TextMesh* m = ref.get()) m->gameObject().SetActive(false);
          });
}

void FeedbackManager::CastleBreak() {
  if (Transform* cam = cameraShake.get()) {
    // Ending a running shake first turns the camera back, so the new one does not start from a
    // tilted view.
    shakeTw_.Kill(true);
    shakeTw_ = tween::ShakeRotation(*cam, 0.4f, {1.6f, 1.6f, 0.8f}, 24, 60.f, true);
  }
  if (auto* ui = UIManager::instance.get()) ui->Flash();
}

void FeedbackManager::PopBall(Transform& ball) {
  Transform* look = ball.childCount() > 0 ? ball.GetChild(0) : nullptr;
  if (!look) return;
  // Only the child is scaled, so the ball's own transform keeps its size. OutBack carries the look
  // slightly past full scale before it settles.
  look->SetLocalScale(ballLookScale * 0.25f);
  tween::LocalScale(*look, ballLookScale, kBallPopSeconds).SetEase(Ease::OutBack);
}

void FeedbackManager::ResetFeedback() {
  // A shake must not outlive the ending it shook: the camera turns back for the next stage.
  shakeTw_.Kill(true);
  for (std::size_t i = 0; i < pops.size(); ++i) {
    popTw_[i].Kill(false);
    if (TextMesh* t = pops[i].get()) t->gameObject().SetActive(false);
  }
}

}  // namespace ballgate
