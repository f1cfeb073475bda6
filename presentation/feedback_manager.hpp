#pragma once
// Feedback on the ending's hits and the gates: a "+10" that pops up and fades over every counted
// castle box and hit runner, the castle break's short camera shake and white flash, and balls that
// pop into view where a plus gate adds them. Everything it shows is made at load: a ring of pop
// labels, reused oldest first.
#include <array>

#include "engine/render/text_mesh.hpp"
#include "engine/tween/tween.hpp"
#include "game/common.hpp"

namespace ballgate {

class FeedbackManager : public Behaviour {
 public:
  static inline Ref<FeedbackManager> instance;
  static constexpr int kPops = 24;
  static constexpr float kPopSeconds = 0.8f;
  static constexpr float kPopRise = 1.4f;      // world units over the pop
  static constexpr float kBallPopSeconds = 0.2f;

  // Set by the scene: the pop labels (hidden), the ball look's full scale, the camera to shake.
  std::array<Ref<TextMesh>, kPops> pops;
  Vector3 ballLookScale{1.f};
  Ref<Transform> cameraShake;

  void Awake() override;
  void Start() override;

  // "+<gems>" rising from `world` and fading.
  void PopScore(Vector3 world, int gems);
  // The castle broke: a short shake of the camera and a flash of the screen.
  void CastleBreak();
  // A ball a plus gate has just added: its look grows in from small.
  void PopBall(Transform& ball);

  int popCnt = 0;  // the next pop label of the ring

 private:
  void ResetFeedback();
  std::array<tween::Tween, kPops> popTw_;
  tween::Tween shakeTw_;
};

}  // namespace ballgate
