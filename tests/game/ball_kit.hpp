#pragma once
// Pieces of the game scene as the scene builder makes them, for the fixtures of several test
// folders: the managers, the hidden pool templates, the pool and the starting balls (kinematic
// until the first touch).
#include "engine/core/engine.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/rigidbody.hpp"
#include "engine/render/material.hpp"
#include "game/ball_pooling_manager.hpp"
#include "game/custom_event_manager.hpp"
#include "game/game_manager.hpp"
#include "presentation/particle_manager.hpp"
#include "presentation/ui_manager.hpp"

namespace ballgate::testkit {

// "Managers": the event manager, the game manager (ball colours from black to white), the UI
// manager and the particle manager.
inline engine::GameObject& MakeManagers(engine::MaterialPtr ballMat) {
  auto& managers = engine::CreateGameObject("Managers");
  managers.AddComponent<CustomEventManager>();
  auto& gm = managers.AddComponent<GameManager>();
  gm.ballMat = std::move(ballMat);
  gm.startCol = engine::Color(0, 0, 0, 1);
  gm.endCol = engine::Color(1, 1, 1, 1);
  managers.AddComponent<UIManager>();
  managers.AddComponent<ParticleManager>();
  return managers;
}

// A hidden ball on the ball layer with its body, collider and state wired.
inline engine::GameObject& MakeBallObject(const char* name, engine::Transform* parent, bool startBall) {
  auto& ball = engine::CreateGameObject(name, parent);
  ball.SetActive(false);
  ball.SetLayer(BallState::kBallLayer);
  ball.transform().SetLocalScale({5, 5, 5});
  auto& rb = ball.AddComponent<engine::Rigidbody>();
  if (startBall) rb.SetKinematic(true);
  auto& col = ball.AddComponent<engine::SphereCollider>();
  col.SetRadius(0.02f);
  auto& state = ball.AddComponent<BallState>();
  state.isStartBall = startBall;
  state.myRb = &rb;
  state.myCol = &col;
  return ball;
}

inline engine::GameObject& MakeBallTemplate() { return MakeBallObject("Ball", nullptr, false); }

inline engine::GameObject& MakeStartBall(engine::Transform& parent, engine::Vector3 position) {
  auto& b = MakeBallObject("StartBall", &parent, true);
  b.transform().SetPosition(position);
  return b;
}

// The hidden shot template: no gravity, a small collider.
inline engine::GameObject& MakeShotTemplate() {
  auto& shot = engine::CreateGameObject("Bullet");
  shot.SetActive(false);
  auto& rb = shot.AddComponent<engine::Rigidbody>();
  rb.useGravity = false;
  shot.AddComponent<engine::SphereCollider>().SetRadius(0.05f);
  shot.AddComponent<Bullet>().myRb = &rb;
  return shot;
}

// "Pool": the pools, made from the two templates.
inline BallPoolingManager& MakePool(engine::GameObject& ball, engine::GameObject& shot) {
  auto& pool = engine::CreateGameObject("Pool");
  auto& bpm = pool.AddComponent<BallPoolingManager>();
  bpm.ball = &ball;
  bpm.bullet = &shot;
  return bpm;
}

}  // namespace ballgate::testkit
