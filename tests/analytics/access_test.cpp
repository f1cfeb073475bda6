// The daily access report against a real local server, launch after launch on the virtual clock.
#include <nlohmann/json.hpp>

#include "scenes/level_data.hpp"
#include "tests/analytics/access_fixture.hpp"

namespace accesstest {
namespace {

using Quillon::Accessor;
using Quillon::Identifier;
using Quillon::Orbitel;

nlohmann::json Body(const testnet::SeenRequest& r) { return nlohmann::json::parse(r.body); }

// Builds the body by hand instead of through nlohmann::json, whose objects sort their members by
// name, because the comparison also covers the order of the members and the absence of spaces. The
// values go in unescaped, so they must hold no quotes or backslashes.
std::string Expected(const char* platform, const std::string& cuid, const std::string& idfa, const char* type) {
  return std::string("{\"cc\":\"") + Application::regionCode() + "\",\"platform\":\"" + platform +
         "\",\"packageName\":\"" + Application::identifier() + "\",\"cuid\":\"" + cuid + "\",\"idfv\":\"" +
         Application::deviceUniqueIdentifier() + "\",\"idfa\":\"" + idfa + "\",\"accessType\":\"" + type + "\"}";
}

using AccessTest = AccessFixture;

// Both phones share the fixture's server and data folder, so posts are counted from `before` and
// the store is emptied at the end of each pass.
TEST_F(AccessTest, OnADeviceTheFirstLaunchPostsInstallAndTheDayIsReportedOnce) {
  struct Case {
    RuntimePlatform platform;
    const char* name;
    bool tracking;
    const char* idfa;
  };
  // The iOS phone's service hands out ad-1234 as well, but with tracking refused, so the expected
  // idfa is empty.
  for (const Case& c : {Case{RuntimePlatform::Android, "android", true, "ad-1234"},
                        Case{RuntimePlatform::IPhonePlayer, "ios", false, ""}}) {
    SCOPED_TRACE(c.name);
    Application::ForcePlatform(c.platform);
    GiveAdvertisingId("ad-1234", c.tracking);
    Log::Capture log;
    // 0 for Android and 2 for iOS, since each pass leaves two posts behind: the install and the
    // access.
    const std::size_t before = server_.count();
    Launch();
    auto seen = server_.seen();
    ASSERT_EQ(seen.size(), before + 1);
    const std::string cuid = Prefs::GetString(Identifier::Idcu);
    EXPECT_EQ(seen.back().path, "/client/access");
    EXPECT_EQ(seen.back().contentType, "application/json");
    EXPECT_EQ(seen.back().body, Expected(c.name, cuid, c.idfa, "install")) << "seven members in order, compact";
    EXPECT_EQ(Prefs::GetInt(Identifier::trackingEnabled, -1), c.tracking ? 1 : 0);
    EXPECT_TRUE(log.Contains("[ORBITEL] SUCCESSFUL: 200"));
    EXPECT_EQ(Stored(Accessor::LAST_ACCESS), "05/20/2026");
    EXPECT_STREQ(Accessor::ResultText(accessor().result()), "sent");

    // Later the same UTC day: nothing is sent.
    WallClock::Fix(Utc(2026, 5, 20, 23, 59, 59));
    Launch();
    EXPECT_EQ(server_.count(), before + 1);
    EXPECT_TRUE(log.Contains("[ORBITEL] Did Access Today? True"));
    EXPECT_STREQ(Accessor::ResultText(accessor().result()), "already sent today");

    // The next UTC day: one "access" report.
    WallClock::Fix(Utc(2026, 5, 21, 0, 0, 1));
    // Only two seconds after the last launch, yet a new report is due: the calendar date counts,
    // not the time since the last post.
    Launch();
    seen = server_.seen();
    ASSERT_EQ(seen.size(), before + 2);
    EXPECT_EQ(Body(seen.back())["accessType"], "access");
    EXPECT_EQ(Body(seen.back())["cuid"], cuid) << "the custom user id never changes";
    EXPECT_EQ(Stored(Accessor::LAST_ACCESS), "05/21/2026");

    // The next phone starts from nothing.
    WallClock::Fix(Utc(2026, 5, 20, 12, 0, 0));
    // A leftover LAST_ACCESS would make the next pass report "access" where it expects "install".
    Prefs::DeleteAll();
    Prefs::Save();
  }
}

// No platform is forced and no advertising-id provider is set. The clock stands still, so launches
// 2 and 3 fall on a day already reported, which would silence them on a device.
TEST_F(AccessTest, OnTheDesktopEveryLaunchReportsAccessAfterTheFirst) {
  Log::Capture log;
  Launch();
  ASSERT_EQ(server_.count(), 1u);
  EXPECT_EQ(server_.seen()[0].body, Expected("unknown", Prefs::GetString(Identifier::Idcu), "", "install"))
      << "no advertising id on the desktop, so tracking is off";
  EXPECT_EQ(Prefs::GetInt(Identifier::trackingEnabled, -1), 0);
  for (int launch = 2; launch <= 3; ++launch) {
    // Start without Settle leaves the report unfinished, so the stored day can be read as the
    // start-up hook left it.
    Start();
    EXPECT_EQ(Stored(Accessor::LAST_ACCESS), "TEST") << "replaced at start outside devices";
    testnet::Settle(*engine_);
    ASSERT_EQ(server_.count(), static_cast<std::size_t>(launch));
    EXPECT_EQ(Body(server_.seen().back())["accessType"], "access");
  }
}

TEST_F(AccessTest, AServerAnswering500GetsABoundedNumberOfAttemptsThreeSecondsApart) {
  struct Case {
    std::optional<RuntimePlatform> platform;
    std::size_t attempts;
  };
  // The attempts include the first post: 11 on a device are one post and ten retries, 4 on the
  // desktop one post and three retries.
  for (const Case& c : {Case{RuntimePlatform::Android, 11}, Case{RuntimePlatform::IPhonePlayer, 11}, Case{std::nullopt, 4}}) {
    SCOPED_TRACE(c.attempts);
    Application::ForcePlatform(c.platform);
    GiveAdvertisingId("ad", true);
    server_.Answer(500, "down");
    Log::Capture log;
    const std::size_t before = server_.count();
    const std::vector<double> times = LaunchAndTimePosts();
    ASSERT_EQ(times.size(), c.attempts);
    // 1.5 / 60 is 0.025 s, one and a half frames at 60 a second: posts are timed by the frame, and
    // the pause need not end exactly on one.
    for (std::size_t i = 1; i < times.size(); ++i) {
      EXPECT_NEAR(times[i] - times[i - 1], 3.0, 1.5 / 60) << "attempt " << i + 1;
    }
    std::size_t errors = 0;
    for (const LogLine& line : log.lines()) errors += line.message == "[ORBITEL] ERROR: 500";
    EXPECT_EQ(errors, c.attempts - 1) << "the last failure is not logged as an error";
    EXPECT_STREQ(Accessor::ResultText(accessor().result()), "gave up");
    EXPECT_EQ(accessor().lastResponseCode(), 500);
    // Ten times the retry pause, so a further attempt would have shown up.
    engine_->StepSeconds(30);
    EXPECT_EQ(server_.count(), before + c.attempts) << "nothing more until the next launch";
    // The next case relies on this too, because the store is not cleared between cases.
    EXPECT_EQ(Stored(Accessor::LAST_ACCESS), "<absent>") << "the next launch still reports an install";
  }
}

// A case without a fault is answered by the fixture's own server. No platform is forced, so the
// desktop limit of 4 attempts applies. Code 0 means that no HTTP status was received; the late 200
// and the huge one both end the report at the first attempt.
TEST_F(AccessTest, FaultsAreRetriedAsNetworkErrorsOrCountAsAnswers) {
  enum class Answer { None, Slow, Huge };
  struct Case {
    const char* name;
    std::optional<testnet::Fault> fault;
    Answer answer;
    int attempts;
    const char* result;
    long code;
  };
  const Case cases[] = {
      {"connection refused", testnet::Fault::Refused, Answer::None, 4, "gave up", 0},
      {"connection reset", testnet::Fault::Reset, Answer::None, 4, "gave up", 0},
      {"an answer that is no HTTP", testnet::Fault::Garbage, Answer::None, 4, "gave up", 0},
      {"a 2 s slow answer", {}, Answer::Slow, 1, "sent", 200},
      {"a huge body", {}, Answer::Huge, 1, "sent", 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared outside the `if`, so the peer stays up until the report has settled.
    std::optional<testnet::FaultyPeer> faulty;
    if (c.fault) faulty.emplace(*c.fault);
    if (c.answer == Answer::Slow) server_.Answer(200, "fine", 2.0);
    if (c.answer == Answer::Huge) server_.Answer(200, std::string(5 << 20, '\xff'));
    // Start configures the fixture's server and its hook already initialises a reporter, so the
    // endpoint is changed afterwards and initialize makes the reporter that counts.
    Start();
    Quillon::AccessSettings s;
    s.endpointOverride = faulty ? faulty->url() : server_.url();
    Orbitel::Configure(s);
    Orbitel::initialize();  // a reporter for this peer
    testnet::Settle(*engine_);
    EXPECT_EQ(accessor().attempts(), c.attempts);
    EXPECT_STREQ(Accessor::ResultText(accessor().result()), c.result);
    EXPECT_EQ(accessor().lastResponseCode(), c.code);
    Prefs::DeleteKey(Accessor::LAST_ACCESS);
  }
}

TEST_F(AccessTest, TheCustomUserIdIsMintedOnceAndAMalformedOneIsReplaced) {
  Launch();
  const std::string id = Orbitel::CustomUserID();
  EXPECT_TRUE(Identifier::IsCustomUserId(id)) << id;
  EXPECT_EQ(Identifier::HashMd5("abc"), "900150983cd24fb0d6963f7d28e17f72");
  Launch();
  EXPECT_EQ(Orbitel::CustomUserID(), id);
  // In turn: the right length but upper case, plain text, a stored but empty value, and JSON
  // punctuation that would end the string it is placed in. Each has to be replaced on the next
  // read, without a new launch.
  for (const char* bad : {"0123456789ABCDEF0123456789ABCDEF", "not-an-id", "", "\"},{\"x\":\"y"}) {
    SCOPED_TRACE(bad);
    Prefs::SetString(Identifier::Idcu, bad);
    Log::Capture log;
    const std::string fresh = Orbitel::CustomUserID();
    EXPECT_TRUE(Identifier::IsCustomUserId(fresh));
    EXPECT_EQ(Prefs::GetString(Identifier::Idcu), fresh);
    ASSERT_EQ(log.Count(LogLevel::Warning), 1u);
    // An empty text is found in every string, so the check below could not hold for it.
    if (*bad) {
      EXPECT_EQ(log.lines()[0].message.find(bad), std::string::npos) << "the stored value is not logged";
    }
  }
}

TEST_F(AccessTest, ReadingTheIdBeforeTheHookInitialisesTwiceAndStillReportsOnce) {
  for (std::optional<RuntimePlatform> platform : {std::optional<RuntimePlatform>{}, std::optional{RuntimePlatform::Android}}) {
    SCOPED_TRACE(platform ? "android" : "desktop");
    Application::ForcePlatform(platform);
    GiveAdvertisingId("ad", true);  // on a device both identifiers get their answer later
    Log::Capture log;
    const std::size_t before = server_.count();
    // The callback runs while the scene is created, before the start-up hook: the first INIT comes
    // from reading the id, the second from the hook. The first reporter is replaced before it
    // posts, so the server sees one request.
    Launch([] { Orbitel::CustomUserID(); });
    std::size_t inits = 0;
    for (const LogLine& line : log.lines()) inits += line.message == "[ORBITEL] INIT";
    EXPECT_EQ(inits, 2u);
    EXPECT_EQ(server_.count(), before + 1) << "a replaced reporter never posts";
    // Without a recorded day or id, the second platform starts as a first launch.
    Prefs::DeleteAll();
  }
}

TEST(AccessSettingsTest, AMalformedFileIsRefusedNamingTheField) {
  struct Case {
    const char* text;
    const char* error;  // empty: loads
  };
  const Case cases[] = {
      {R"({"productionEndpoint":"https://a.example","testEndpoint":"http://127.0.0.1:8888"})", ""},
      {R"({"productionEndpoint":"https://a.example/base/","testEndpoint":"https://127.0.0.1"})", ""},
      {"{", "a.json: "},
      {"[1]", "a.json: "},
      {R"({"productionEndpoint":"http://a.example","testEndpoint":"http://x"})", "a.json: productionEndpoint: must be an https address"},
      {R"({"productionEndpoint":"https://a.example","testEndpoint":"ftp://x"})", "a.json: testEndpoint: only http and https"},
      {R"({"productionEndpoint":"https://a.example","testEndpoint":8888})", "a.json: testEndpoint: must be a string"},
      {R"({"productionEndpoint":"https://a.example"})", "a.json: testEndpoint: missing"},
      {R"({"productionEndpoint":"https://a.example?x=1","testEndpoint":"http://x"})", "a.json: productionEndpoint: must not carry"},
      {R"({"productionEndpoint":"https://a.example","testEndpoint":"http://x","prodEndpoint":"https://b"})", "a.json: prodEndpoint: unknown field"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // New for each case, so the check on testEndpoint below compares with the default: a file with
    // a usable testEndpoint but a bad productionEndpoint must not leave its testEndpoint behind.
    Quillon::AccessSettings s;
    const std::string error = Quillon::ParseAccessSettings(c.text, "a.json", s);
    if (*c.error) {
      // rfind with position 0 only tries the start of the text, so this is a starts-with test and
      // the rest of the message may vary.
      EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
      EXPECT_EQ(s.testEndpoint, "http://127.0.0.1:8888") << "a refused file changes nothing";
    } else {
      EXPECT_EQ(error, "");
    }
  }
  Quillon::AccessSettings shipped;
  EXPECT_EQ(Quillon::LoadAccessSettings(ballgate::DefaultAssetsDir(), shipped), "");
  EXPECT_EQ(shipped.testEndpoint, "http://127.0.0.1:8888");
  EXPECT_EQ(shipped.productionEndpoint.rfind("https://", 0), 0u);
}

}  // namespace
}  // namespace accesstest
