/*
 * Starts the analytics and social SDKs and passes stage, custom and ad revenue events on. Awake()
 * claims the single instance and Initialize() begins both start-ups, which do not wait for each
 * other. The analytics answer travels through the main thread queue to OnDependencyChecked(), and
 * only an Available status reaches OnInitialized(), which raises isFirebaseReady and subscribes to
 * ad revenue. While that flag is down the logging methods return without sending.
 */
#include "analytics/events_manager.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>

#include "analytics/orbitel.hpp"
#include "sdk/social.hpp"

namespace ballgate {

// The sign is printed apart because a width of 3 would count it: -7 gives "Stage -007", where a
// plain %03lld would give "Stage -07". Widening to long long first gives the lowest int an
// absolute value too.
std::string EventsManager::StageText(int stageNum) {
  // As "{0:000}" formats: the sign, then the digits padded to three.
  const long long n = stageNum;
  char buf[32];
  std::snprintf(buf, sizeof buf, "Stage %s%03lld", n < 0 ? "-" : "", std::llabs(n));
  return buf;
}

void EventsManager::Awake() {
  if (TakeSlot(instance, this)) {
    Initialize();
    return;
  }
  Log::Warning("Duplicate EventsManager! Please make sure to keep only one object in the game");
  engine::Destroy(gameObject());
}

void EventsManager::OnDestroy() {
  // A duplicate destroyed from Awake() never ran Initialize(), so it has no handover. For the real
  // instance, clearing the pointer makes an answer still in the queue do nothing.
  if (handover_) handover_->manager = nullptr;
}

void EventsManager::Initialize() {
  // Constructing the tracker stamps day zero if needed, so the day number is there before any
  // event asks for it.
  retentionTracker.emplace();
  // The member starts out true, so it has to be lowered before the check begins.
  isFirebaseReady = false;
  handover_ = std::make_shared<Handover>(Handover{this});
  // The callback captures the shared handover and the queue, not this, because the manager may be
  // destroyed before the worker thread answers.
  metrics::CheckAndFixDependenciesAsync(
      [handover = handover_, queue = engine::Engine::Current()->mainThreadQueue()](metrics::DependencyStatus status) {
        // On the SDK's thread: only hand the answer over.
        queue->Post([handover, status] {
          if (handover->manager) handover->manager->OnDependencyChecked(status);
        });
      });
  if (social::IsInitialized()) {
    social::ActivateApp();
  } else {
    // The SDK may call back after the manager has gone; the Ref then yields null and the call is
    // skipped.
    social::Init([self = Ref<EventsManager>(this)] {
      if (EventsManager* m = self.get()) m->InitCallback();
    });
  }
}

void EventsManager::OnDependencyChecked(metrics::DependencyStatus status) {
  // Any other status leaves isFirebaseReady false, and nothing here asks again, so events stay
  // dropped.
  if (status != metrics::DependencyStatus::Available) {
    Log::Error(std::string("Could not resolve all Firebase dependencies: ") + metrics::StatusName(status));
    return;
  }
  _app = metrics::App::DefaultInstance();
  OnInitialized();
}

void EventsManager::OnInitialized() {
  isFirebaseReady = true;
  // The user id is set before the first event is logged. CustomUserID() may itself run
  // Orbitel::initialize() when no identifier exists yet.
  metrics::Analytics::SetUserId(Quillon::Orbitel::CustomUserID());
  metrics::Analytics::LogEvent(metrics::kEventAppOpen);
  mediation::AdEvents::InterstitialRevenuePaid().Add(
      *this, [this](std::string_view unit, const mediation::AdInfo& info) { TrackInterstitialAdRevenue(unit, info); });
  mediation::AdEvents::RewardedRevenuePaid().Add(
      *this, [this](std::string_view unit, const mediation::AdInfo& info) { TrackRewardedAdRevenue(unit, info); });
  mediation::AdEvents::BannerRevenuePaid().Add(
      *this, [this](std::string_view unit, const mediation::AdInfo& info) { TrackBannerAdRevenue(unit, info); });
}

void EventsManager::InitCallback() {
  if (social::IsInitialized()) {
    social::ActivateApp();
  } else {
    Log::Info("Failed to Initialize the Facebook SDK");
  }
}

// Sends two events per call. TryStage(7) on day 2 logs "Try" with "Stage 007" and "Day 2", then
// the SDK's level-start event with "Stage 007" as the level name.
void EventsManager::LogStage(const char* eventName, const char* levelEvent, int stageNum) {
  if (!isFirebaseReady) return;
  const std::string stage = StageText(stageNum);
  const metrics::Parameter parameters[] = {{"Stage", stage}, {"Retention", "Day " + std::to_string(retention())}};
  metrics::Analytics::LogEvent(eventName, parameters);
  metrics::Analytics::LogEvent(levelEvent, metrics::kParameterLevelName, stage);
}

void EventsManager::TryStage(int stageNum) { LogStage("Try", metrics::kEventLevelStart, stageNum); }
void EventsManager::ClearStage(int stageNum) { LogStage("Clear", metrics::kEventLevelEnd, stageNum); }

void EventsManager::LogCustomEvent(std::string_view eventName,
                                   const std::vector<std::pair<std::string, std::string>>& parameters) {
  if (!isFirebaseReady) return;
  std::vector<metrics::Parameter> list;
  list.reserve(parameters.size());
  // Pairs are passed on as given; repeated keys are not merged.
  for (const auto& [key, value] : parameters) list.emplace_back(key, value);
  metrics::Analytics::LogEvent(eventName, list);
}

void EventsManager::LogRevenue(const char* format, const std::string* placement, const mediation::AdInfo& adInfo) {
  if (!isFirebaseReady) return;
  // On the stack, and short texts: the parameters allocate nothing.
  std::array<metrics::Parameter, 6> list;
  // Counts the filled slots. A banner has no placement, so it sends 5 parameters and the span
  // leaves out the unused sixth.
  std::size_t n = 0;
  list[n++] = {"ad_platform", "MAX"};
  list[n++] = {"ad_source", adInfo.networkName};
  list[n++] = {"ad_format", format};
  if (placement) list[n++] = {"ad_placement", *placement};
  list[n++] = {"currency", "USD"};
  list[n++] = {"value", adInfo.revenue};
  metrics::Analytics::LogEvent("ad_impression", std::span<const metrics::Parameter>(list.data(), n));
}

void EventsManager::TrackInterstitialAdRevenue(std::string_view, const mediation::AdInfo& adInfo) {
  // The placement is read when the revenue is reported, so it is whatever the member holds at that
  // moment.
  LogRevenue("Interstitial", &interstitialPlacement, adInfo);
}

void EventsManager::TrackRewardedAdRevenue(std::string_view, const mediation::AdInfo& adInfo) {
  LogRevenue("Rewarded Video", &rewardedPlacement, adInfo);
}

void EventsManager::TrackBannerAdRevenue(std::string_view, const mediation::AdInfo& adInfo) {
  LogRevenue("Banner", nullptr, adInfo);
}

EventsManager& StartEventsManager(engine::Engine& engine, double seconds) {
  GameObject& go = engine.CreateGameObject("EventsManager");
  EventsManager& manager = go.AddComponent<EventsManager>();
  engine.DontDestroyOnLoad(go);
  // The answer comes from a worker thread; the splash's frames would hand it over in their
  // platform step. Before the first scene the main thread takes it at once.
  metrics::WaitForChecks(seconds);
  // If the wait ran out before the answer came, there is nothing to hand over yet and the manager
  // is returned not ready; its events are dropped until the queue delivers the answer.
  engine.mainThreadQueue()->Drain();
  return manager;
}

}  // namespace ballgate
