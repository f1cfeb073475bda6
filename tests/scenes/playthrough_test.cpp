// Stage 0 of the real level, played headless through injected input: the first touch releases the
// balls, drags turn the best gate of each group to the floor, and the balls roll to the goal.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "engine/input/drag_rotate.hpp"
#include "engine/input/inject.hpp"
#include "engine/physics/rigidbody.hpp"
#include "game/ball_pooling_manager.hpp"
#include "game/start_ball_set.hpp"
#include "tests/scenes/scene_fixture.hpp"
#include "track/cannon_controller.hpp"
#include "track/wall_state.hpp"

using namespace ballgate;
using namespace engine;
using namespace ballgate::scenetest;

namespace {

// Angle of a point around the tube, 0 at the floor, positive towards +X.
float AngleOf(Vector3 p) { return std::atan2(p.x, -p.y) * kRad2Deg; }

int Worth(const WallState& w) {
  switch (w.myState) {
    case WallState::State::plus: return w.calcValue;
    case WallState::State::minus: return -w.calcValue;
    default: return 10 * (w.calcValue - 1);
  }
}

struct Player {
  SceneWorld& w;
  const Vector2 finger{270.f, 420.f};

  // The live balls (pooled and starting) furthest along, and their mean forward speed.
  float Lead(float* meanSpeed = nullptr) {
    float lead = -1e9f, sum = 0;
    int n = 0;
    auto visit = [&](Transform& parent, int count) {
      for (int i = 0; i < count; ++i) {
        GameObject& b = parent.GetChild(i)->gameObject();
        if (!b.activeSelf()) continue;
        lead = std::max(lead, b.transform().position().z);
        if (auto* rb = b.GetComponent<Rigidbody>(); rb && !rb->isKinematic()) {
          sum += rb->velocity().z;
          ++n;
        }
      }
    };
    visit(BallPoolingManager::instance->transform(), BallPoolingManager::kBallPoolSize);
    visit(w.scene.startBalls->transform(), w.scene.startBalls->transform().childCount());
    if (meanSpeed) *meanSpeed = n ? sum / n : 0.f;
    return lead;
  }

  // A sideways drag that turns the tube by `degrees`, in steps of a few pixels a frame.
  void Turn(float degrees) {
    const float perPixel = w.scene.rotator->GetComponent<DragRotate>()->degreesPerPixel;
    const float pixels = degrees / perPixel;
    const int steps = std::max(1, static_cast<int>(std::fabs(pixels) / 24.f));
    input::Press(finger);
    w.engine.Frame();
    for (int i = 1; i <= steps; ++i) {
      input::Move(finger + Vector2(pixels * i / steps, 0.f));
      w.engine.Frame();
    }
    input::Release(finger + Vector2(pixels, 0.f));
    w.engine.Frame();
  }
};

}  // namespace

TEST(PlaythroughTest, StageZeroRollsToTheGoalInTenToTwentyFiveSeconds) {
  SceneWorld w(RealLevel(), 0);
  Player run{w};
  ASSERT_FLOAT_EQ(w.scene.endingSet->transform().position().z, 90.f);

  // The first touch on the track.
  input::Press(run.finger);
  w.engine.Step(2);
  input::Release(run.finger);
  w.engine.Frame();
  Rigidbody* first = w.scene.startBalls->transform().GetChild(0)->gameObject().GetComponent<Rigidbody>();
  ASSERT_FALSE(first->isKinematic()) << "the first touch released the balls";
  const double released = Time::time;

  // The wall groups of the track in the order the balls meet them.
  std::vector<Transform*> groups;
  Transform& rotator = w.scene.rotator->transform();
  for (int s = 1; s < rotator.childCount(); ++s) {
    for (int g = 0; g < rotator.GetChild(s)->childCount(); ++g) {
      Transform* group = rotator.GetChild(s)->GetChild(g);
      if (group->gameObject().name().rfind("Group", 0) == 0) groups.push_back(group);
    }
  }
  ASSERT_GE(groups.size(), 5u);

  std::size_t next = 0;
  float speedSum = 0;
  int speedSamples = 0;
  double reached = -1;
  while (Time::time - released < 40.0) {
    float speed = 0;
    const float lead = run.Lead(&speed);
    if (CannonController::instance->GoalCheck()) {
      reached = Time::time - released;
      break;
    }
    if (Time::time - released > 4.0) {
      speedSum += speed;
      ++speedSamples;
    }
    // Seven units before a group, turn its best gate to the floor.
    if (next < groups.size() && groups[next]->position().z - lead < 7.f) {
      Transform* best = nullptr;
      int worth = -1000000;
      for (int k = 0; k < groups[next]->childCount(); ++k) {
        Transform* gate = groups[next]->GetChild(k);
        auto* ws = gate->gameObject().GetComponent<WallState>();
        if (gate->gameObject().activeSelf() && ws && Worth(*ws) > worth) worth = Worth(*ws), best = gate;
      }
      if (best) run.Turn(-AngleOf(best->position()));
      ++next;
      continue;
    }
    w.engine.Frame();
  }
  ASSERT_GT(reached, 0) << "no ball reached the goal in 40 s";
  const float meanSpeed = speedSamples ? speedSum / speedSamples : 0.f;
  std::printf("stage 0: goal after %.2f s, mean forward speed %.2f, %d shots loaded\n", reached, meanSpeed,
              CannonController::instance->GetBallCount());
  EXPECT_GE(reached, 10.0);
  EXPECT_LE(reached, 25.0);
  EXPECT_GE(meanSpeed, 4.f);
  EXPECT_LE(meanSpeed, 7.f);
  EXPECT_EQ(next, groups.size()) << "every group was met";
}
