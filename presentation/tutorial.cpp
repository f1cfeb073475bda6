/*
 * Awake caches the hand and its path points, OnEnable resets the hand and starts an endless tween,
 * and OnDisable kills that tween, which would never finish by itself.
 */
#include "presentation/tutorial.hpp"

#include <span>

#include "engine/tween/shortcuts.hpp"
#include "engine/tween/ui_shortcuts.hpp"

namespace ballgate {

using tween::Ease;
using tween::LoopType;

void TutorialHand::Awake() { myRt = GetComponent<RectTransform>(); }

void TutorialHand::OnEnable() {
  if (!myRt) return;
  myRt->SetAnchoredPosition({-200.f, -80.f});
  // Sweeps x between -200 and 400, 1.5 seconds each way.
  temp = tween::AnchoredX(*myRt, 400.f, 1.5f).SetEase(Ease::InOutSine).SetLoops(-1, LoopType::Yoyo);
}

void TutorialHand::OnDisable() {
  temp.Kill();
  temp = {};
}

void FireTutorial::Awake() {
  Transform& tr = transform();
  if (tr.childCount() > 0) hand = tr.GetChild(0)->gameObject().GetComponent<RectTransform>();
  pathCount = 0;
  // Child 0 is the hand, so 5 children give 4 points.
  for (int i = 1; i <= kPathPoints && i < tr.childCount(); ++i) {
    pathPos[static_cast<std::size_t>(pathCount++)] = tr.GetChild(i)->localPosition();
  }
}

void FireTutorial::OnEnable() {
  if (!hand) return;
  hand->SetAnchoredPosition({0.f, 0.f});
  if (pathCount == 0) return;
  // Passes only the points found; the array's unfilled entries are zero and would bend the path.
  temp = tween::LocalPath(hand->transform(), std::span<const Vector3>(pathPos.data(), static_cast<std::size_t>(pathCount)),
                          2.f)
             .SetEase(Ease::Linear)
             .SetLoops(-1, LoopType::Restart);
}

void FireTutorial::OnDisable() {
  temp.Kill();
  temp = {};
}

}  // namespace ballgate
