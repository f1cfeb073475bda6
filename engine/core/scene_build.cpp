/*
 * Records on the promise what a suspended build waits for, and turns an exception that escapes the
 * routine into text.
 */
#include "engine/core/scene_build.hpp"

#include "engine/core/scene.hpp"
#include "engine/core/time.hpp"

namespace engine {

void SceneBuild::promise_type::unhandled_exception() {
  try {
    throw;
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    error = "an unknown exception";
  }
}

std::suspend_always SceneBuild::promise_type::await_transform(NextFrame) {
  wait = detail::BuildWait::Frame;
  waitFrame = Time::frameCount;
  return {};
}

std::suspend_always SceneBuild::promise_type::await_transform(WaitRealtime w) {
  wait = detail::BuildWait::Realtime;
  wake = Time::realtimeSinceStartup + w.seconds;
  return {};
}

namespace detail {
// Taken by value, the builder lives in the suspended routine, and the first Resume runs it whole
// as a single part.
SceneBuild BuildAtOnce(SceneBuilder builder, Scene& scene) {
  builder(scene);
  co_return;
}
}  // namespace detail

}  // namespace engine
