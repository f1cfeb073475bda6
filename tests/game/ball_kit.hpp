#pragma once
// Balls as the game scene makes them, for the fixtures of several test folders: the hidden pool
// template and the starting balls (kinematic until the first touch).
#include "engine/core/engine.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/rigidbody.hpp"
#include "game/ball_pooling_manager.hpp"

namespace ballgate::testkit {

inline engine::GameObject& MakeBallTemplate() {
  auto& ball = engine::CreateGameObject("Ball");
  ball.SetActive(false);
  ball.SetLayer(BallState::kBallLayer);
  ball.transform().SetLocalScale({5, 5, 5});
  auto& rb = ball.AddComponent<engine::Rigidbody>();
  auto& col = ball.AddComponent<engine::SphereCollider>();
  col.SetRadius(0.02f);
  auto& state = ball.AddComponent<BallState>();
  state.myRb = &rb;
  state.myCol = &col;
  return ball;
}

inline engine::GameObject& MakeStartBall(engine::Transform& parent, engine::Vector3 position) {
  auto& b = engine::CreateGameObject("StartBall", &parent);
  b.SetActive(false);
  b.SetLayer(BallState::kBallLayer);
  b.transform().SetPosition(position);
  b.transform().SetLocalScale({5, 5, 5});
  auto& rb = b.AddComponent<engine::Rigidbody>();
  rb.SetKinematic(true);
  auto& col = b.AddComponent<engine::SphereCollider>();
  col.SetRadius(0.02f);
  auto& state = b.AddComponent<BallState>();
  state.isStartBall = true;
  state.myRb = &rb;
  state.myCol = &col;
  return b;
}

}  // namespace ballgate::testkit
