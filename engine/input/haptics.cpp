/*
 * Plays short haptic impacts through the first SDL device that can rumble or, failing that, run a
 * sine effect. Probe and Impact share one lazily built slot, which searches for hardware on first
 * use and remembers the outcome, even a failure. Impact checks the kind, counts it and then hands
 * it to the slot, so counts grow with no device present.
 */
#include "engine/input/haptics.hpp"

#include <SDL2/SDL.h>

#include <array>
#include <cstddef>
#include <string>

#include "engine/core/log.hpp"

namespace engine {
namespace {

struct Rumble {
  float strength;  // 0..1
  Uint32 ms;
};
// Indexed by the value of HapticImpact, so the order must match the enum: Light is 0 and gives
// 0.35 for 20 ms, Medium is 1 and gives 0.7 for 40 ms.
constexpr std::array<Rumble, 2> kRumble = {{{0.35f, 20}, {0.7f, 40}}};  // light, medium

// The device slot: opened at the first use, closed at exit.
class Device {
 public:
  ~Device() { Close(); }

  void EnsureProbed() {
    if (!probed_) Open();
  }
  bool usable() const { return haptic_ != nullptr; }

  void Play(HapticImpact kind, bool vibrationFallback) {
    EnsureProbed();
    if (!haptic_) return;
    const Rumble& r = kRumble[static_cast<std::size_t>(kind)];
    if (rumble_) {
      SDL_HapticRumblePlay(haptic_, r.strength, r.ms);
    } else if (vibrationFallback && vibration_ >= 0) {
      // One run of the stored effect; light and medium feel the same here, since kRumble is not
      // consulted.
      SDL_HapticRunEffect(haptic_, vibration_, 1);
    }
  }

  // Goes inside out: effect, device, then subsystem. Clearing probed_ lets a later use search
  // again.
  void Close() {
    if (haptic_) {
      if (vibration_ >= 0) SDL_HapticDestroyEffect(haptic_, vibration_);
      SDL_HapticClose(haptic_);
    }
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_HAPTIC);
    haptic_ = nullptr;
    vibration_ = -1;
    rumble_ = subsystem_ = probed_ = false;
  }

  std::array<int, 2> counts{};

 private:
  void Open() {
    // Set before the first early return, so a failed search is not repeated on every impact.
    probed_ = true;
    if (SDL_InitSubSystem(SDL_INIT_HAPTIC) != 0) return;  // no haptics on this platform: stay quiet
    subsystem_ = true;
    for (int i = 0; i < SDL_NumHaptics(); ++i) {
      SDL_Haptic* h = SDL_HapticOpen(i);
      if (!h) continue;
      const bool rumble = SDL_HapticRumbleSupported(h) == SDL_TRUE && SDL_HapticRumbleInit(h) == 0;
      int vibration = -1;
      if (!rumble && (SDL_HapticQuery(h) & SDL_HAPTIC_SINE) != 0) {
        SDL_HapticEffect e{};
        e.type = SDL_HAPTIC_SINE;
        e.periodic.period = 20;
        e.periodic.magnitude = 20000;
        e.periodic.length = 30;
        vibration = SDL_HapticNewEffect(h, &e);
      }
      // The first usable device wins and stays open; one that can do neither is closed before the
      // next is tried.
      if (rumble || vibration >= 0) {
        haptic_ = h;
        rumble_ = rumble;
        vibration_ = vibration;
        const char* name = SDL_HapticName(i);
        Log::Info(std::string("Haptics: ") + (name ? name : "device") + (rumble ? " (rumble)" : " (vibration)"));
        return;
      }
      SDL_HapticClose(h);
    }
  }

  SDL_Haptic* haptic_ = nullptr;
  int vibration_ = -1;  // the plain effect for the fallback
  bool rumble_ = false;
  bool subsystem_ = false;
  bool probed_ = false;
};

Device& Slot() {
  static Device device;
  return device;
}

// Guards the array indexing: a value of 2 cast to the enum fails 2 < 2.
bool Known(HapticImpact kind) { return static_cast<std::size_t>(kind) < kRumble.size(); }

}  // namespace

bool Haptics::Probe() {
  Slot().EnsureProbed();
  return Slot().usable();
}

void Haptics::Impact(HapticImpact kind, bool vibrationFallback) {
  if (!Known(kind)) return;
  Device& d = Slot();
  d.counts[static_cast<std::size_t>(kind)] += 1;
  d.Play(kind, vibrationFallback);
}

int Haptics::count(HapticImpact kind) { return Known(kind) ? Slot().counts[static_cast<std::size_t>(kind)] : 0; }

void Haptics::ResetCounts() { Slot().counts = {}; }


}  // namespace engine
