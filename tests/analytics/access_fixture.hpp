#pragma once
// Launches of a tiny app for the access report: each launch is a fresh engine over the same data
// folder (so the store carries over as on a phone), with the web request system, a scene and the
// start-up hook, reporting to a real local server. The wall clock and the platform are the test's.
#include <gtest/gtest.h>

#include <optional>

#include "analytics/accessor.hpp"
#include "analytics/identifier.hpp"
#include "analytics/orbitel.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/wall_clock.hpp"
#include "engine/net/web_request.hpp"
#include "tests/support/local_http.hpp"
#include "tests/support/temp_dir.hpp"

namespace accesstest {

using namespace engine;

inline WallClock::TimePoint Utc(int y, int mo, int d, int h, int mi, int s) {
  using namespace std::chrono;
  return sys_days{year{y} / mo / d} + hours{h} + minutes{mi} + seconds{s};
}

class AccessFixture : public ::testing::Test {
 protected:
  void SetUp() override { WallClock::Fix(Utc(2026, 5, 20, 12, 0, 0)); }
  void TearDown() override {
    engine_.reset();
    Application::ForcePlatform(std::nullopt);
    Application::SetAdvertisingIdentifierProvider({});
    WallClock::Release();
  }

  // A phone's advertising-id service: answers a moment later on the main thread.
  void GiveAdvertisingId(std::string id, bool tracking) {
    adId_ = std::move(id);
    adTracking_ = tracking;
    Application::SetAdvertisingIdentifierProvider([this](AdvertisingIdCallback callback) {
      asked_.push_back(std::move(callback));
      DelayRealtime(0.2, [this, i = asked_.size() - 1] { asked_[i](adId_, adTracking_, ""); });
      return true;
    });
  }

  // Starts the engine of a launch; `beforeHook` runs inside the first scene's creation.
  void Start(std::function<void()> beforeHook = {}) {
    engine_.reset();
    EngineOptions o;
    o.persistent = true;
    o.dataDir = dir_.path();
    engine_.emplace(o);
    engine_->AddSystem<WebRequestSystem>();
    Quillon::AccessSettings settings;
    settings.endpointOverride = server_.url();
    Quillon::Orbitel::Configure(settings);
    engine_->AddAfterFirstSceneLoad([] { Quillon::Orbitel::AfterSceneLoad(); });
    engine_->BuildScene("Launch", [beforeHook](Scene&) {
      if (beforeHook) beforeHook();
    });
  }

  // One whole launch: start, let the report run to its end.
  void Launch(std::function<void()> beforeHook = {}) {
    Start(std::move(beforeHook));
    testnet::Settle(*engine_);
  }

  // Virtual times at which each post left, while the report runs to its end.
  std::vector<double> LaunchAndTimePosts() {
    Start();
    std::vector<double> times;
    std::size_t seen = server_.count();
    auto* net = engine_->GetSystem<WebRequestSystem>();
    for (int frames = 0; frames < 20000 && (net->pending() > 0 || engine_->delays().pending() > 0); ++frames) {
      if (net->pending() > 0) net->WaitForActivity(40);
      for (; seen < server_.count(); ++seen) times.push_back(Time::realtimeSinceStartup);
      engine_->Frame();
    }
    return times;
  }

  std::string Stored(const char* key, const char* missing = "<absent>") const {
    return Prefs::HasKey(key) ? Prefs::GetString(key) : missing;
  }

  Quillon::Accessor& accessor() { return *Quillon::Orbitel::accessor(); }

  std::string adId_;
  bool adTracking_ = false;
  std::vector<AdvertisingIdCallback> asked_;
  TempDir dir_;
  testnet::LocalHttpServer server_;
  std::optional<Engine> engine_;
};

}  // namespace accesstest
