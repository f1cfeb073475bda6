#pragma once
// The ad-mediation events the game listens to. The mediation SDK raises them; screens and
// managers add handlers. Like the phone SDK they stand in for, the events are class-wide and
// registrations accumulate: a handler added twice runs twice. Each handler belongs to an owner
// object and is dropped once that owner has been destroyed, so a handler never outlives the
// behaviour it calls (and a new engine starts with none of the last one's handlers).
//
// The SDK raises every event on the main thread, from its own frame step (sdk/mediation.hpp),
// never from inside the call that caused it.
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/function.hpp"
#include "engine/core/object.hpp"

namespace mediation {

// What the SDK reports with each ad event.
struct AdInfo {
  double revenue = 0;  // US dollars
  std::string adUnitIdentifier;
  std::string networkName;
  std::string placement;  // as passed to the show call; empty when none was
  std::string adFormat;   // "INTER", "REWARDED" or "BANNER"
};

// Why a load or a display failed.
struct ErrorInfo {
  int code = 0;
  std::string message;
};

// What a rewarded video grants.
struct Reward {
  std::string label;
  int amount = 0;
};

// Handed with the SDK-initialised event.
struct SdkConfiguration {
  bool isSuccessfullyInitialized = false;
  std::string countryCode;
};

template <class... Args>
class SdkEvent {
 public:
  using Handler = engine::Function<void(Args...), 40>;

  // Room for the handlers a game adds, so adding one during play (the ads manager prepares its
  // formats some seconds in) allocates nothing.
  SdkEvent() { entries_.reserve(16); }

  void Add(engine::Object& owner, Handler handler) {
    Prune();
    entries_.push_back({engine::Ref<engine::Object>(owner), std::move(handler)});
  }

  // Runs the handlers of live owners in the order they were added. Handlers added meanwhile run
  // from the next Raise on.
  void Raise(Args... args) {
    ++raising_;
    const std::size_t n = entries_.size();
    for (std::size_t i = 0; i < n && i < entries_.size(); ++i) {
      if (!entries_[i].owner) continue;
      Handler fn = entries_[i].handler;  // a copy: the handler may add to this event
      fn(args...);
    }
    --raising_;
    Prune();
  }

  // Handlers whose owner is still alive.
  std::size_t handlerCount() const {
    return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return bool(e.owner); }));
  }

 private:
  void Prune() {
    if (raising_ > 0) return;
    std::erase_if(entries_, [](const Entry& e) { return !e.owner; });
  }
  struct Entry {
    engine::Ref<engine::Object> owner;
    Handler handler;
  };
  std::vector<Entry> entries_;
  int raising_ = 0;
};

using AdEvent = SdkEvent<std::string_view, const AdInfo&>;
using AdErrorEvent = SdkEvent<std::string_view, const ErrorInfo&>;
using AdDisplayErrorEvent = SdkEvent<std::string_view, const ErrorInfo&, const AdInfo&>;
using RewardEvent = SdkEvent<std::string_view, const Reward&, const AdInfo&>;
using InitEvent = SdkEvent<const SdkConfiguration&>;

// The events, one of each for the process (a facade like engine::Time).
struct AdEvents {
  static InitEvent& SdkInitialized();

  static AdEvent& InterstitialLoaded();
  static AdErrorEvent& InterstitialLoadFailed();
  static AdEvent& InterstitialDisplayed();
  static AdDisplayErrorEvent& InterstitialDisplayFailed();
  static AdEvent& InterstitialClicked();
  static AdEvent& InterstitialHidden();
  static AdEvent& InterstitialRevenuePaid();

  static AdEvent& RewardedLoaded();
  static AdErrorEvent& RewardedLoadFailed();
  static AdEvent& RewardedDisplayed();
  static AdDisplayErrorEvent& RewardedDisplayFailed();
  static AdEvent& RewardedClicked();
  static AdEvent& RewardedHidden();
  static RewardEvent& RewardedReceivedReward();
  static AdEvent& RewardedRevenuePaid();

  static AdEvent& BannerLoaded();
  static AdErrorEvent& BannerLoadFailed();
  static AdEvent& BannerClicked();
  static AdEvent& BannerRevenuePaid();
};

}  // namespace mediation
