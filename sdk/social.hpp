#pragma once
// Our social SDK for the desktop: initialisation with a completion (on the main thread, in the
// next frame's platform step) and the app activation, written as the event line
// "social_activate_app" into analytics.jsonl so that testers see it. One engine run is one launch.
#include "engine/core/function.hpp"

namespace social {

struct Settings {
  bool initializes = true;  // false: initialisation completes without success (tests)
};
void Configure(Settings settings);

bool IsInitialized();
using InitCallback = engine::Function<void(), 32>;
void Init(InitCallback onInitComplete);
void ActivateApp();

}  // namespace social
