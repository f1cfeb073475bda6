// The events manager, the retention day and the analytics and social stand-ins, on the virtual
// clock with a fixed wall clock and time zone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "analytics/events_manager.hpp"
#include "analytics/orbitel.hpp"
#include "analytics/retention.hpp"
#include "engine/core/wall_clock.hpp"
#include "sdk/ad_events.hpp"
#include "sdk/settings.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using namespace ballgate;
using engine::Engine;
using engine::LogLevel;
using engine::WallClock;
using metrics::Analytics;
using metrics::Parameter;

// The instant of a local wall-clock time in the zone in force.
WallClock::TimePoint Local(int y, int mo, int d, int h, int mi, int s) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  // -1 lets mktime work out from the zone whether summer time applies; 0 would put a summer time
  // an hour off. mktime reads the zone in force, so Zone must have been called before.
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

// Zone, wall clock, SDK settings and access report settings are shared by the whole process, so
// SetUp fixes each of them. Each Launch is a new engine over the same folder, which carries the
// preferences and the event file from one launch to the next.
class EventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Zone("UTC");
    WallClock::Fix(Local(2026, 5, 20, 12, 0, 0));
    Quillon::AccessSettings off;
    off.enabled = false;
    Quillon::Orbitel::Configure(off);
    sdk::Apply({});
  }
  void TearDown() override {
    engine_.reset();
    sdk::Apply({});
    WallClock::Release();
    if (oldTz_) setenv("TZ", oldTz_->c_str(), 1); else unsetenv("TZ");
    tzset();
  }

  // Only the first call records the previous zone, since a test may switch several times. Without
  // tzset the C library may keep using the old zone.
  void Zone(const char* tz) {
    if (!oldTz_) oldTz_ = std::getenv("TZ") ? std::getenv("TZ") : "";
    setenv("TZ", tz, 1);
    tzset();
  }

  // A fresh engine over the test's data folder: one launch.
  Engine& Launch() {
    // The old engine is closed before the next one opens the same folder; references into it, such
    // as a manager from LaunchReady, end here.
    engine_.reset();
    engine::EngineOptions o;
    o.persistent = true;
    o.dataDir = dir_.path();
    engine_.emplace(o);
    return *engine_;
  }
  // A launch with the manager made as the app makes it, ready.
  EventsManager& LaunchReady() {
    Launch();
    return StartEventsManager(*engine_);
  }

  // Waits for the writer thread first, then parses line by line, so a half-written line throws.
  // Reads only the current file; rotated lines are in the .1 file. EXPECT is used because ASSERT
  // cannot return from a function with a result.
  std::vector<nlohmann::json> FileLines() const {
    EXPECT_TRUE(Analytics::WaitFileWritten());
    std::vector<nlohmann::json> lines;
    std::ifstream in(dir_.path() / "analytics.jsonl");
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
    return lines;
  }

  TempDir dir_;
  std::optional<Engine> engine_;
  std::optional<std::string> oldTz_;
};

using Params = std::vector<Parameter>;

TEST_F(EventsTest, TheRetentionDayCountsLocalMidnights) {
  struct Case {
    const char* name;
    const char* tz;
    int first[6];
    int later[6];
    int day;
  };
  // Day zero is the local midnight of the first launch plus that launch's seconds. 23:59:40 gives
  // 00:00:40, so 00:00:30 the next day is 10 s short of a day and 00:00:50 is 10 s past it. New
  // York counts clock time: 48 h 10 s on the clock, though only 47 h 10 s passed. Tokyo is one
  // second short of 30 days, hence 29. Berlin is -1.5 days, cut towards zero to -1.
  const Case cases[] = {
      {"00:00:30 after a first launch at 23:59:40", "UTC", {2026, 5, 20, 23, 59, 40}, {2026, 5, 21, 0, 0, 30}, 0},
      {"00:00:50 after a first launch at 23:59:40", "UTC", {2026, 5, 20, 23, 59, 40}, {2026, 5, 21, 0, 0, 50}, 1},
      {"across the spring change, 47 hours later", "America/New_York", {2026, 3, 7, 12, 0, 0}, {2026, 3, 9, 0, 0, 10}, 2},
      {"a month in Tokyo", "Asia/Tokyo", {2026, 5, 20, 8, 30, 15}, {2026, 6, 19, 0, 0, 14}, 29},
      {"a clock set back a day and a half", "Europe/Berlin", {2026, 5, 20, 12, 0, 0}, {2026, 5, 18, 12, 0, 0}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Zone(c.tz);
    Launch();
    // All cases share one folder, and a stamp left by the previous one would be kept.
    engine::Prefs::DeleteAll();
    WallClock::Fix(Local(c.first[0], c.first[1], c.first[2], c.first[3], c.first[4], c.first[5]));
    Retention first;
    EXPECT_EQ(first.Day(), 0);
    const std::string stamp = engine::Prefs::GetString(Retention::RETENTION_TIMESTAMP);
    ASSERT_EQ(stamp.front(), '-') << "the local-time form is negative";
    const engine::DateTime zero = engine::DateTime::FromBinary(std::stoll(stamp));
    EXPECT_EQ(zero.hour() * 3600 + zero.minute() * 60 + zero.second(), c.first[5]) << "midnight plus the launch's seconds";
    EXPECT_EQ(zero.day(), c.first[2]);

    WallClock::Fix(Local(c.later[0], c.later[1], c.later[2], c.later[3], c.later[4], c.later[5]));
    // A second object on the same engine plays the later launch: it finds the stamp and must only
    // read it.
    Retention later;
    EXPECT_EQ(later.Day(), c.day);
    EXPECT_EQ(engine::Prefs::GetString(Retention::RETENTION_TIMESTAMP), stamp) << "a later launch never restamps";
  }
}

TEST_F(EventsTest, AStoredStampThatCannotBeDayZeroIsReplacedWithAWarning) {
  Launch();
  // In turn: empty, no number, positive where the local-time form is negative, negative but not
  // accepted as day zero, 20 digits that overflow 64 bits, and a number with a trailing space, so
  // the whole text has to parse.
  for (const char* bad : {"", "soon", "12345", "-1", "99999999999999999999", "-8585000000000000000 "}) {
    SCOPED_TRACE(bad);
    engine::Prefs::SetString(Retention::RETENTION_TIMESTAMP, bad);
    engine::Log::Capture log;
    Retention r;
    EXPECT_EQ(r.Day(), 0);
    ASSERT_EQ(log.Count(LogLevel::Warning), 1u);
    EXPECT_NE(log.lines()[0].message.find("retentionStamp"), std::string::npos);
    // An empty text is found in any message and would prove nothing. Unlike the user id, a bad
    // stamp is quoted in the warning.
    if (*bad) {
      EXPECT_NE(log.lines()[0].message.find(bad), std::string::npos) << log.lines()[0].message;
    }
    const std::string fresh = engine::Prefs::GetString(Retention::RETENTION_TIMESTAMP);
    EXPECT_EQ(engine::DateTime::FromBinary(std::stoll(fresh)).day(), 20);
  }
}

TEST_F(EventsTest, StageEventsCarryTheStageAndDayTextsThenTheLevelEvent) {
  EventsManager& events = LaunchReady();
  ASSERT_TRUE(events.isFirebaseReady);
  // Starting has already logged events, so the eight expected here are counted from `before`: four
  // calls, two events each.
  const std::size_t before = Analytics::Recent().size();
  events.TryStage(7);
  events.ClearStage(0);
  events.TryStage(1000);
  events.ClearStage(42);
  const auto& recent = Analytics::Recent();
  ASSERT_EQ(recent.size(), before + 8);
  struct Want {
    const char* name;
    Params params;
  };
  // Stage numbers are padded to at least three digits: 7 becomes 007, while 1000 keeps its four.
  const Want want[] = {
      {"Try", {{"Stage", "Stage 007"}, {"Retention", "Day 0"}}},
      {"level_start", {{"level_name", "Stage 007"}}},
      {"Clear", {{"Stage", "Stage 000"}, {"Retention", "Day 0"}}},
      {"level_end", {{"level_name", "Stage 000"}}},
      {"Try", {{"Stage", "Stage 1000"}, {"Retention", "Day 0"}}},
      {"level_start", {{"level_name", "Stage 1000"}}},
      {"Clear", {{"Stage", "Stage 042"}, {"Retention", "Day 0"}}},
      {"level_end", {{"level_name", "Stage 042"}}},
  };
  for (std::size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(recent[before + i].name, want[i].name);
    EXPECT_EQ(recent[before + i].parameters, want[i].params) << want[i].name;
  }
  // The same in the file, one line each, with the user id of the access report.
  const auto lines = FileLines();
  ASSERT_GE(lines.size(), 8u);
  const nlohmann::json& try7 = lines[lines.size() - 8];
  // Both sides are dumped from nlohmann::json, which sorts members by name, so this compares
  // contents and not the order in the file.
  EXPECT_EQ(try7.dump(), nlohmann::json::parse(R"({"time":"2026-05-20T12:00:00.000Z","userId":")" +
                                               Quillon::Orbitel::CustomUserID() +
                                               R"(","name":"Try","parameters":{"Stage":"Stage 007","Retention":"Day 0"}})")
                             .dump());
}

TEST_F(EventsTest, NothingIsLoggedBeforeTheAnswerIsHandedToTheMainThread) {
  Engine& e = Launch();
  auto& go = e.CreateGameObject("EventsManager");
  // Added by hand rather than through StartEventsManager, which returns a ready manager, so the
  // state before the answer can be seen.
  EventsManager& events = go.AddComponent<EventsManager>();
  EXPECT_FALSE(events.isFirebaseReady);
  events.TryStage(3);
  events.ClearStage(0);
  mediation::AdEvents::BannerRevenuePaid().Raise("b", {0.01, "b", "Net", "", "BANNER"});
  // Waits until the worker has its answer but runs no frame, so the answer is still queued.
  ASSERT_TRUE(metrics::WaitForChecks(5));
  EXPECT_FALSE(events.isFirebaseReady) << "the worker's answer waits for the main thread";
  EXPECT_EQ(e.mainThreadQueue()->pending(), 2u) << "the check's answer and the social SDK's";
  e.Frame();
  EXPECT_TRUE(events.isFirebaseReady);
  // Only the social activation and the app-open event: what was asked before was dropped.
  ASSERT_EQ(Analytics::Counts().size(), 2u);
  EXPECT_EQ(Analytics::Count("social_activate_app"), 1);
  EXPECT_EQ(Analytics::Count(metrics::kEventAppOpen), 1);
  EXPECT_EQ(Analytics::Recent().back().userId, Quillon::Orbitel::CustomUserID());
}

TEST_F(EventsTest, PaidImpressionsBecomeAdImpressionEventsWithTheirPlacement) {
  EventsManager& events = LaunchReady();
  // The manager's field supplies the placement of interstitials; the "ignored" in the ad info must
  // not appear in the event.
  events.interstitialPlacement = "ending";
  const mediation::AdInfo info{0.0125, "unit", "TestNetwork", "ignored", "INTER"};
  mediation::AdEvents::InterstitialRevenuePaid().Raise("is-unit", info);
  mediation::AdEvents::RewardedRevenuePaid().Raise("rv-unit", info);
  mediation::AdEvents::BannerRevenuePaid().Raise("bn-unit", info);
  const auto& recent = Analytics::Recent();
  ASSERT_GE(recent.size(), 3u);
  // Parameters are compared in order. Without a placement the parameter is left out altogether,
  // not sent empty.
  auto row = [&](const char* format, std::optional<const char*> placement) {
    Params p{{"ad_platform", "MAX"}, {"ad_source", "TestNetwork"}, {"ad_format", format}};
    if (placement) p.emplace_back("ad_placement", *placement);
    p.emplace_back("currency", "USD");
    p.emplace_back("value", 0.0125);
    return p;
  };
  EXPECT_EQ(recent[recent.size() - 3].name, "ad_impression");
  EXPECT_EQ(recent[recent.size() - 3].parameters, row("Interstitial", "ending"));
  EXPECT_EQ(recent[recent.size() - 2].parameters, row("Rewarded Video", "RV"));
  EXPECT_EQ(recent[recent.size() - 1].parameters, row("Banner", std::nullopt)) << "a banner has no placement";
  EXPECT_EQ(FileLines().back()["parameters"]["value"], 0.0125) << "the revenue is a number";
}

TEST_F(EventsTest, ASecondManagerDestroysItsOwnObjectWithAWarning) {
  EventsManager& first = LaunchReady();
  engine::Log::Capture log;
  auto& second = engine_->CreateGameObject("AnotherEventsManager");
  second.AddComponent<EventsManager>();
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "Duplicate EventsManager! Please make sure to keep only one object in the game"));
  engine_->Frame();
  EXPECT_EQ(engine_->Find("AnotherEventsManager"), nullptr);
  EXPECT_EQ(EventsManager::instance.get(), &first);
  // Gives a check started by the duplicate the chance to finish and deliver; a second app-open
  // event would then show up.
  metrics::WaitForChecks(5);
  engine_->Frame();
  EXPECT_EQ(Analytics::Count(metrics::kEventAppOpen), 1);
}

TEST_F(EventsTest, SdkSettingsForceAFailedCheckOrAFailedSocialStart) {
  struct Case {
    const char* settings;
    bool ready;
    const char* error;
    const char* info;
    int activations;
  };
  // Analytics and the social SDK fail independently: with the check failed the social activation
  // is still logged, and with the social start failed stage events are still logged. The second
  // case expects 0 activations after the first had 1, so counts begin anew with each launch.
  const Case cases[] = {
      {R"({"analytics":{"dependencyStatus":"Missing"}})", false, "Could not resolve all Firebase dependencies: Missing", nullptr, 1},
      {R"({"social":{"initializes":false}})", true, nullptr, "Failed to Initialize the Facebook SDK", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    sdk::Settings s;
    ASSERT_EQ(sdk::ParseSettings(c.settings, "settings.json", s), "");
    // Applied before the launch, because the checks run while the manager starts.
    sdk::Apply(s);
    engine::Log::Capture log;
    EventsManager& events = LaunchReady();
    engine_->Step(3);
    EXPECT_EQ(events.isFirebaseReady, c.ready);
    if (c.error) {
      EXPECT_TRUE(log.Contains(LogLevel::Error, c.error));
    }
    if (c.info) {
      EXPECT_TRUE(log.Contains(LogLevel::Info, c.info));
    }
    events.TryStage(1);
    EXPECT_EQ(Analytics::Count("Try"), c.ready ? 1 : 0);
    EXPECT_EQ(Analytics::Count("social_activate_app"), c.activations);
  }
  sdk::Settings s;
  // An unknown status, a rotation limit that is too small and a misspelt member are each refused;
  // the text returned is the error.
  EXPECT_NE(sdk::ParseSettings(R"({"analytics":{"dependencyStatus":"Fine"}})", "settings.json", s), "");
  EXPECT_NE(sdk::ParseSettings(R"({"analytics":{"rotateBytes":10}})", "settings.json", s), "");
  EXPECT_NE(sdk::ParseSettings(R"({"social":{"initialises":true}})", "settings.json", s), "");
  EXPECT_EQ(sdk::ParseSettings(R"({"ads":{"fill":0.5}})", "settings.json", s), "") << "other parts' members are theirs";
}

TEST_F(EventsTest, TheFileIsFlushedPerEventAndRotated) {
  sdk::Settings s;
  s.analytics.rotateBytes = 2048;
  sdk::Apply(s);
  EventsManager& events = LaunchReady();
  const auto path = dir_.path() / "analytics.jsonl";
  int logged = static_cast<int>(FileLines().size());
  // 80 lines of about 140 bytes come to some 11 KB, over five times the limit, so the file rotates
  // more than once.
  for (int i = 0; i < 40; ++i) {
    events.TryStage(i);
    logged += 2;
  }
  // Readable while the game runs: the file's thread writes every line at once.
  const auto current = FileLines();
  constexpr std::uintmax_t kLine = 200;  // the limit is passed by one line at most
  EXPECT_LE(std::filesystem::file_size(path), 2048u + kLine);
  std::ifstream old(path.string() + ".1");
  ASSERT_TRUE(old.good()) << "rotated";
  EXPECT_LE(std::filesystem::file_size(path.string() + ".1"), 2048u + kLine);
  EXPECT_EQ(current.back()["parameters"]["level_name"], "Stage 039");
  EXPECT_LT(static_cast<int>(current.size()), logged);
}

}  // namespace
