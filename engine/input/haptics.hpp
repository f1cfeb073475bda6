#pragma once
// Haptic impacts: the platform layer under the game's haptic feedback. Where SDL finds a haptic
// device that can rumble, an impact is a short rumble (a light one weaker and shorter than a
// medium one). Without such a device an impact is a quiet no-op. Either way every impact is
// counted by kind, so tests and the run report can read what the game asked for.
#include <cstdint>

namespace engine {

enum class HapticImpact : std::uint8_t { Light, Medium };

// A facade over one process-wide device slot, main thread only. The device is looked for once,
// at the first Probe() or Impact(), and closed by Close() or at exit.
class Haptics {
 public:
  // Looks for a device unless that has been done. True when one can play impacts.
  static bool Probe();
  // One impact of `kind`. `vibrationFallback`: a device that cannot rumble plays a plain
  // vibration instead; without the flag such a device plays nothing.
  static void Impact(HapticImpact kind, bool vibrationFallback = false);
  // Impacts asked for since start-up or the last ResetCounts(), played or not.
  static int count(HapticImpact kind);
  static void ResetCounts();
};

}  // namespace engine
