// Haptic feedback on the engine's virtual clock, over the platform layer without a device.
#include <gtest/gtest.h>

#include "engine/core/alloc_counter.hpp"
#include "engine/input/haptics.hpp"
#include "presentation/haptic_manager.hpp"

using namespace ballgate;
using namespace engine;

namespace {

int LightImpacts() { return Haptics::count(HapticImpact::Light); }
int MediumImpacts() { return Haptics::count(HapticImpact::Medium); }

struct HapticWorld {
  HapticWorld() {
    Haptics::ResetCounts();
    haptics = &CreateGameObject("Haptics").AddComponent<HapticManager>();
  }
  Engine engine;
  HapticManager* haptics;
};

}  // namespace

TEST(HapticsLayerTest, CountsImpactsByKindQuietlyWithoutADevice) {
  Haptics::ResetCounts();
  Log::Capture cap;
  const bool device = Haptics::Probe();
  Haptics::Impact(HapticImpact::Light);
  Haptics::Impact(HapticImpact::Light, true);
  Haptics::Impact(HapticImpact::Medium);
  Haptics::Impact(static_cast<HapticImpact>(7));  // not a kind: ignored
  EXPECT_EQ(LightImpacts(), 2);
  EXPECT_EQ(MediumImpacts(), 1);
  EXPECT_EQ(Haptics::count(static_cast<HapticImpact>(7)), 0);
  if (!device) {
    EXPECT_TRUE(cap.lines().empty()) << "no device, no noise";
  }
  Haptics::ResetCounts();
  EXPECT_EQ(LightImpacts() + MediumImpacts(), 0);
}

TEST(HapticManagerTest, SingleImpactsAreMediumAndFollowTheSwitch) {
  struct Case {
    bool on;
    void (HapticManager::*call)();
    int medium;
  };
  const Case cases[] = {{true, &HapticManager::OnMediumHaptic, 1}, {true, &HapticManager::OnLightHaptic, 1},
                        {false, &HapticManager::OnMediumHaptic, 0}, {false, &HapticManager::OnLightHaptic, 0},
                        {true, &HapticManager::OffFastHaptic, 1},  {false, &HapticManager::OffFastHaptic, 0}};
  for (const Case& c : cases) {
    HapticWorld w;
    if (c.on) {
      w.haptics->OnHaptic();
    } else {
      w.haptics->OffHaptic();
    }
    (w.haptics->*c.call)();
    EXPECT_EQ(MediumImpacts(), c.medium);
    EXPECT_EQ(LightImpacts(), 0);
  }
}

TEST(HapticManagerTest, TickLoopsRunUntilTheCannonStopsThem) {
  HapticWorld w;
  HapticManager& h = *w.haptics;
  h.OnFireHaptic();
  EXPECT_EQ(LightImpacts(), 1) << "the first tick at once";
  w.engine.Step(60);  // 1 s: a tick every 0.2 s
  EXPECT_EQ(LightImpacts(), 6);
  h.OffHaptic();  // a running loop ignores the switch
  w.engine.Step(12);
  EXPECT_EQ(LightImpacts(), 7);
  h.OnHaptic();

  // Fast mode: the cannon stops the firing loop and starts the fast one.
  h.OffFireHaptic();
  h.OnFastHaptic();
  w.engine.Step(30);  // 0.5 s: a tick every 0.05 s
  EXPECT_EQ(LightImpacts(), 7 + 11);
  h.OffFastHaptic();
  EXPECT_EQ(MediumImpacts(), 1) << "the closing impact";
  w.engine.Step(30);
  EXPECT_EQ(LightImpacts(), 18);

  // A loop started over a running one replaces it instead of ticking on beside it.
  h.OnFireHaptic();
  h.OnFastHaptic();
  w.engine.Step(30);
  EXPECT_EQ(LightImpacts(), 18 + 2 + 10);
  h.OffFireHaptic();
  w.engine.Step(30);
  EXPECT_EQ(LightImpacts(), 30);

  // The loops reuse their waits and the routine pool: no allocation once warm.
  AllocationScope scope;
  h.OnFastHaptic();
  w.engine.Step(30);
  h.OffFastHaptic();
  EXPECT_EQ(scope.count(), 0u);
}

TEST(HapticManagerTest, SwitchedOffStartsNothing) {
  HapticWorld w;
  HapticManager& h = *w.haptics;
  h.OnFireHaptic();
  h.OffFireHaptic();  // an earlier stage's loop, stopped
  EXPECT_EQ(LightImpacts(), 1);
  h.OffHaptic();
  h.OnFireHaptic();
  EXPECT_FALSE(h.coTemp.IsRunning());
  h.OnFastHaptic();
  EXPECT_FALSE(h.coTemp.IsRunning());
  w.engine.Step(60);
  h.OffFireHaptic();
  h.OffFastHaptic();
  w.engine.Step(60);
  EXPECT_EQ(LightImpacts(), 1);
  EXPECT_EQ(MediumImpacts(), 0);
}
