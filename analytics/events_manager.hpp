#pragma once
// The game's one gateway to the analytics and social SDKs. At creation it starts both SDKs and
// the day counter; once the analytics SDK says its dependencies are in place (an answer that
// arrives on a worker thread and is handed to the main thread) it identifies the user, logs the
// app-open event and turns every paid ad impression into an "ad_impression" event. Stage starts
// and clears become "Try" and "Clear" plus the SDK's level events. Events asked for before the
// SDK is ready are dropped.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analytics/retention.hpp"
#include "game/common.hpp"
#include "sdk/ad_events.hpp"
#include "sdk/metrics.hpp"

namespace ballgate {

class EventsManager : public Behaviour {
 public:
  static inline Ref<EventsManager> instance;

  // Written by the ads manager at each show of that format.
  std::string rewardedPlacement = "RV";
  std::string interstitialPlacement = "IS";
  std::optional<Retention> retentionTracker;
  bool isFirebaseReady = true;
  metrics::App* _app = nullptr;

  void Awake() override;
  void OnDestroy() override;

  // 1-based stage numbers from the stage spine (0 for the first-launch report).
  void TryStage(int stageNum);
  void ClearStage(int stageNum);
  // Text parameters in the given order.
  void LogCustomEvent(std::string_view eventName, const std::vector<std::pair<std::string, std::string>>& parameters);
  int retention() { return retentionTracker ? retentionTracker->Day() : 0; }

  void TrackInterstitialAdRevenue(std::string_view adUnitID, const mediation::AdInfo& adInfo);
  void TrackRewardedAdRevenue(std::string_view adUnitID, const mediation::AdInfo& adInfo);
  void TrackBannerAdRevenue(std::string_view adUnitID, const mediation::AdInfo& adInfo);

  // "Stage 007", "Stage 1234": at least three digits.
  static std::string StageText(int stageNum);

 private:
  // What the worker thread holds of this manager: only the main thread reads `manager`.
  struct Handover {
    EventsManager* manager = nullptr;
  };

  void Initialize();
  void OnDependencyChecked(metrics::DependencyStatus status);
  void OnInitialized();
  void InitCallback();
  void LogStage(const char* eventName, const char* levelEvent, int stageNum);
  void LogRevenue(const char* format, const std::string* placement, const mediation::AdInfo& adInfo);

  std::shared_ptr<Handover> handover_;
};

// What the splash scene does for a world without it (tests): makes the manager on an object that
// survives scene loads, then waits (at most `seconds`) for the analytics SDK's answer and hands it
// over at once, so the first-launch report finds the manager ready.
EventsManager& StartEventsManager(engine::Engine& engine, double seconds = 5.0);

}  // namespace ballgate
