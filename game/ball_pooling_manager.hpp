#pragma once
// The ball and shot pools: everything is made at creation and handed out and taken back through
// two fixed queues, and the live-ball count decides the shots and the failure of a stage.
#include "engine/core/ring_queue.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/rigidbody.hpp"
#include "game/common.hpp"

namespace ballgate {

class BallState : public Behaviour {
 public:
  static constexpr int kBallLayer = ballgate::kBallLayer;
  static constexpr float kResetRadius = 0.02f;

  Ref<Rigidbody> myRb;
  Ref<SphereCollider> myCol;
  static inline const Wait wait{0.05f};  // one wait shared by every ball
  bool isStartBall = false;

  void OnEnable() override;
  void OnDisable() override;

  int GetCurrentLevel() const { return mulLevel; }
  // A level of 0 keeps the ball's level.
  void SetBallStateValue(Vector3 pos, Vector3 vel, int newLevel);
  void ResetBall();
  // After a hole: off the ball layer, no collisions, back to the pool 1.5 s later.
  void OffCollider();

 private:
  friend class BallPoolingManager;
  Routine RadiusScale();
  Routine ActiveOffDelay();
  int mulLevel = 0;
  bool queued = false;  // in the pool's queue right now
};

class Bullet : public Behaviour {
 public:
  static constexpr int kCastleLayer = ballgate::kCastleLayer;
  Ref<Rigidbody> myRb;

  void OnEnable() override;
  void OnDisable() override;
  void OnCollisionEnter(const Collision& collision) override;
  void ResetBullet();

 private:
  friend class BallPoolingManager;
  Routine OffDelay();
  bool queued = false;
};

class BallPoolingManager : public Behaviour {
 public:
  static inline Ref<BallPoolingManager> instance;
  static constexpr int kBallPoolSize = 1000;
  static constexpr int kBulletPoolSize = 200;

  Ref<GameObject> ball;    // template, stored hidden
  Ref<GameObject> bullet;  // template, stored hidden
  RingQueue<Ref<BallState>> ballQueue;
  RingQueue<Ref<Bullet>> bulletQueue;
  int ballCnt = 0;

  void Awake() override;
  void Start() override;

  // None when the queue is empty (the count is unchanged then). The caller places and shows it.
  BallState* GetBall();
  void ReturnBall(BallState& r_ball);
  Bullet* GetBullet();
  void RetrunBullet(Bullet& r_bullet);
  void BallCountUp();
  int GetTotalBallCount() const { return ballCnt; }
  void ResetBallManager();

 private:
  void WarmRoutineFrames();
};

}  // namespace ballgate
