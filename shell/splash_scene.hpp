#pragma once
// The splash scene the app starts in: a camera clearing to the splash's colour, the splash canvas
// (its root carries the canvas group, so keeping the root keeps the whole canvas) with the
// background and the logo image, the scene transfer that loads the game scene behind it, and the
// objects that live as long as the app runs (the events manager), each marked with DonDestroyObj.
#include <string>

#include "game/common.hpp"

namespace ballgate {

inline constexpr const char* kSplashSceneName = "Splash";
// Above the game's screens while it fades out on top of them, below the SDK overlay's cards.
inline constexpr int kSplashSortOrder = 20000;

// What the builder made, for tests.
struct SplashScene {
  Ref<GameObject> camera, canvas, logo, transfer, lifetime;
};

// Builds the splash into the scene being loaded; it loads `nextScene` in the background.
SplashScene BuildSplashScene(const std::string& nextScene);
// Registers the builder under "Splash" with the current engine.
void RegisterSplashScene(std::string nextScene);

}  // namespace ballgate
