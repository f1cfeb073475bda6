#pragma once
// A real engine on the virtual clock (1/60 s per frame) with the tween system added, and a
// behaviour that runs code in a chosen phase of the next frame.
#include <gtest/gtest.h>

#include <functional>

#include "engine/core/engine.hpp"
#include "engine/tween/tween.hpp"
#include "engine/tween/tween_system.hpp"

namespace tweentest {

using namespace engine;

// Runs `onUpdate` / `onLate` once, in the Update or LateUpdate of the next frame.
class Hook : public Behaviour {
 public:
  std::function<void()> onUpdate, onLate;
  void Update() override { Take(onUpdate); }
  void LateUpdate() override { Take(onLate); }

 private:
  static void Take(std::function<void()>& fn) {
    if (auto f = std::move(fn)) {
      fn = nullptr;
      f();
    }
  }
};

struct TweenFixture : ::testing::Test {
  Engine engine;
  tween::TweenSystem& tweens = engine.AddSystem<tween::TweenSystem>();
  Hook& hook = CreateGameObject("hook").AddComponent<Hook>();

  // A float tween from `from` to `to` over `seconds` on `value`.
  tween::Tween Float(float& value, float to, float seconds) {
    return tween::To([&value] { return value; }, [&value](float v) { value = v; }, to, seconds);
  }
  std::uint64_t frame() const { return engine.frameCount(); }
};

inline void ExpectColor(Color actual, Color expected, float tolerance = 1e-5f) {
  EXPECT_NEAR(actual.r, expected.r, tolerance);
  EXPECT_NEAR(actual.g, expected.g, tolerance);
  EXPECT_NEAR(actual.b, expected.b, tolerance);
  EXPECT_NEAR(actual.a, expected.a, tolerance);
}

}  // namespace tweentest
