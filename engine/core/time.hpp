#pragma once
// Game time, as the engine's frame loop sets it. Headless runs use a virtual clock that advances
// exactly 1/60 s per frame, so a run is reproducible from its seed and inputs.
#include <cstdint>

namespace engine {

struct Time {
  // Duration of the frame times timeScale (fixedDeltaTime inside FixedUpdate).
  static inline float deltaTime = 0.f;
  static inline float unscaledDeltaTime = 0.f;
  // Scaled seconds since start-up; stands still at time scale 0.
  static inline double time = 0.0;
  static inline double unscaledTime = 0.0;
  // Seconds since start-up regardless of time scale (virtual in headless runs).
  static inline double realtimeSinceStartup = 0.0;
  static inline double fixedTime = 0.0;
  static inline float timeScale = 1.f;
  static inline float fixedDeltaTime = 0.02f;
  static inline std::uint64_t frameCount = 0;
  static inline bool inFixedTimeStep = false;
};

}  // namespace engine
