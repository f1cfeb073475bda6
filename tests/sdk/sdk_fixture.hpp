/*
 * Runs the mediation SDK on an engine with input and UI and writes down the ad events it raises,
 * so that tests can ask what came, how often and when. The world's constructor adds the systems,
 * creates the object that owns the registrations, configures the test network and then subscribes.
 * A test initialises, loads or shows through the SDK and lets frames run; handlers append to one
 * list, which Count and Last search by event name. Time moves only through frames, so an event
 * delivered from a frame is not in the list until one has run.
 */
#pragma once
// An engine with input and UI for the SDK stand-ins, and a recorder of every ad event with the
// real time it arrived at.
#include <string>
#include <vector>

#include "engine/core/engine.hpp"
#include "engine/input/inject.hpp"
#include "engine/input/input.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/ui_system.hpp"
#include "sdk/ad_events.hpp"
#include "sdk/mediation.hpp"

namespace sdk_testing {

using namespace engine;
using namespace mediation;

// The test network with nothing left to chance: every load fills after `load` seconds, every
// show displays.
inline TestNetworkSettings Certain(double load = 0) {
  TestNetworkSettings n;
  n.loadSeconds = load;
  n.fill = 1;
  n.displayFailure = 0;
  // A fixed seed, so that whatever is still drawn under these settings repeats from run to run.
  n.seed = 7;
  return n;
}

// The tests build their bad keys from this one by changing its length or a character, so it must
// itself be accepted.
inline const char* kValidKey = "Zq7Lm2Xr9Tb4Wn6Kc1Hv8Pd3Gs5Jf0Ry-Ue_Ao7Ni2Mt9Qb4Xc6Ld1Wr8Sk3Hp5Vg0Jz-Em_Ty7Fo2Bu9Nq4Ka";

// Holds copies, so an entry stays valid after the event. The error is filled for failures only,
// and a failed load leaves the ad at its defaults.
struct Heard {
  std::string what;  // "InterstitialLoaded", ...
  std::string unit;
  double at = 0;     // real time
  AdInfo ad;
  ErrorInfo error;
};

struct SdkWorld {
  // The listener must exist before Listen, which registers every handler with it as the owner.
  explicit SdkWorld(const TestNetworkSettings& network = Certain()) {
    engine.AddSystem<InputSystem>();
    engine.AddSystem<UISystem>();
    listener = &CreateGameObject("Listener");
    MediationSdk::Configure(network);
    Listen();
  }

  // Sets the key and initialises; true once the SDK-initialised event has come.
  bool Initialise(const char* key = kValidKey) {
    MediationSdk::SetSdkKey(key);
    MediationSdk::InitializeSdk();
    engine.Frame();
    // The count is over the whole life of the world, so a second initialised event would turn this
    // false.
    return MediationSdk::IsInitialized() && Count("SdkInitialized") == 1;
  }

  void Seconds(double s) { engine.StepSeconds(s); }
  void TapAt(Vector2 p) {
    // The tap is only queued until the frame handles it, and that frame also moves the clock on.
    input::Tap(p);
    engine.Frame();
  }
  void Tap(const RectTransform& r) {
    // Taps the middle: a rect at x 100 with a width of 200 is tapped at x 200.
    const Rect rect = r.screenRect();
    TapAt({rect.x + rect.width * 0.5f, rect.y + rect.height * 0.5f});
  }

  // The name must match one used in Listen exactly; an unknown name simply counts 0.
  int Count(const std::string& what) const {
    int n = 0;
    for (const Heard& h : heard) n += h.what == what ? 1 : 0;
    return n;
  }
  // Searches from the newest entry back. The pointer goes into the list and may dangle once
  // another event is recorded.
  const Heard* Last(const std::string& what) const {
    for (auto it = heard.rbegin(); it != heard.rend(); ++it) {
      if (it->what == what) return &*it;
    }
    return nullptr;
  }

  // Declared first, so it is there before the listener is created and is destroyed after the
  // members below.
  Engine engine;
  Ref<GameObject> listener;
  std::vector<Heard> heard;

 private:
  void Record(const char* what, std::string_view unit, const AdInfo& ad = {}, const ErrorInfo& error = {}) {
    heard.push_back({what, std::string(unit), Time::realtimeSinceStartup, ad, error});
  }
  // The handlers capture this, so a world must stay where it was built and not be copied or moved.
  void Listen() {
    GameObject& o = *listener;
    AdEvents::SdkInitialized().Add(o, [this](const SdkConfiguration&) { Record("SdkInitialized", ""); });
    struct Plain {
      const char* name;
      AdEvent& event;
    };
    for (const Plain& p : {Plain{"InterstitialLoaded", AdEvents::InterstitialLoaded()},
                           Plain{"InterstitialDisplayed", AdEvents::InterstitialDisplayed()},
                           Plain{"InterstitialClicked", AdEvents::InterstitialClicked()},
                           Plain{"InterstitialHidden", AdEvents::InterstitialHidden()},
                           Plain{"InterstitialRevenuePaid", AdEvents::InterstitialRevenuePaid()},
                           Plain{"RewardedLoaded", AdEvents::RewardedLoaded()},
                           Plain{"RewardedDisplayed", AdEvents::RewardedDisplayed()},
                           Plain{"RewardedClicked", AdEvents::RewardedClicked()},
                           Plain{"RewardedHidden", AdEvents::RewardedHidden()},
                           Plain{"RewardedRevenuePaid", AdEvents::RewardedRevenuePaid()},
                           Plain{"BannerLoaded", AdEvents::BannerLoaded()},
                           Plain{"BannerClicked", AdEvents::BannerClicked()},
                           Plain{"BannerRevenuePaid", AdEvents::BannerRevenuePaid()}}) {
      // Captures the name's pointer by value: it leads to a string literal, while the loop's entry
      // is gone when the event arrives.
      const char* name = p.name;
      p.event.Add(o, [this, name](std::string_view id, const AdInfo& ad) { Record(name, id, ad); });
    }
    struct Failed {
      const char* name;
      AdErrorEvent& event;
    };
    for (const Failed& f : {Failed{"InterstitialLoadFailed", AdEvents::InterstitialLoadFailed()},
                            Failed{"RewardedLoadFailed", AdEvents::RewardedLoadFailed()},
                            Failed{"BannerLoadFailed", AdEvents::BannerLoadFailed()}}) {
      const char* name = f.name;
      f.event.Add(o, [this, name](std::string_view id, const ErrorInfo& e) { Record(name, id, {}, e); });
    }
    // These have a signature of their own and so stand outside the tables. The event passes the
    // error before the ad, Record takes them the other way round.
    AdEvents::InterstitialDisplayFailed().Add(
        o, [this](std::string_view id, const ErrorInfo& e, const AdInfo& ad) { Record("InterstitialDisplayFailed", id, ad, e); });
    AdEvents::RewardedDisplayFailed().Add(
        o, [this](std::string_view id, const ErrorInfo& e, const AdInfo& ad) { Record("RewardedDisplayFailed", id, ad, e); });
    AdEvents::RewardedReceivedReward().Add(
        o, [this](std::string_view id, const Reward&, const AdInfo& ad) { Record("RewardedReceivedReward", id, ad); });
  }
};

}  // namespace sdk_testing
