// Random stream, log capture and application services.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>

#include "engine/core/alloc_counter.hpp"
#include "engine/core/engine.hpp"
#include "tests/support/temp_dir.hpp"

using namespace engine;

// Both halves depend on the seed being set explicitly: the first compares two runs of one stream,
// the second draws on from wherever the first stopped, so its 2000 samples are the same in each
// run too.
TEST(RandomTest, SeededStreamIsReproducibleAndRangesHoldTheirBounds) {
  Random::InitState(42);
  std::vector<int> first;
  for (int i = 0; i < 20; ++i) first.push_back(Random::Range(0, 1000));
  // Seeding again with the same number has to rewind the stream to its start; the next twenty
  // draws are then compared one by one with those stored.
  Random::InitState(42);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(Random::Range(0, 1000), first[static_cast<std::size_t>(i)]);

  std::set<int> seen;
  // Range(5, 10) can give 5, 6, 7, 8 or 9. Two thousand draws leave practically no chance that one
  // of the five stays away, so the size of the set can be checked exactly.
  for (int i = 0; i < 2000; ++i) {
    int v = Random::Range(5, 10);
    ASSERT_GE(v, 5);
    ASSERT_LT(v, 10) << "the upper bound is exclusive";
    seen.insert(v);
    // The float form may return its upper bound, hence LE here where the integer form is held to
    // LT.
    float f = Random::Range(0.15f, 0.2f);
    ASSERT_GE(f, 0.15f);
    ASSERT_LE(f, 0.2f);
  }
  EXPECT_EQ(seen.size(), 5u);
  EXPECT_EQ(Random::Range(3, 3), 3) << "an empty range gives its minimum";
}

TEST(ApplicationTest, PlatformOverrideAndDesktopRefusesAdvertisingId) {
  Engine e;
  EXPECT_FALSE(Application::isMobilePlatform());
  Application::ForcePlatform(RuntimePlatform::Android);
  EXPECT_TRUE(Application::isMobilePlatform());
  // An empty optional lifts the override, so the request below is answered for the desktop host,
  // which refuses it by returning false.
  Application::ForcePlatform(std::nullopt);
  EXPECT_FALSE(Application::RequestAdvertisingIdentifierAsync([](std::string, bool, std::string) {}));
  std::string id = Application::deviceUniqueIdentifier();
  EXPECT_EQ(id.size(), 32u);
  // A second call has to give the same id, which rules out one made anew at each call.
  EXPECT_EQ(id, Application::deviceUniqueIdentifier());
  EXPECT_FALSE(Application::identifier().empty());
  Application::OpenURL("https://example.invalid/store");
  EXPECT_EQ(Application::lastOpenedURL(), "https://example.invalid/store");
  // Quit leaves a request on the engine that can be read back; the engine itself lives on to the
  // end of the test.
  Application::Quit();
  EXPECT_TRUE(e.quitRequested());
}

TEST(ApplicationTest, OpenUrlOpensOnlyWebLinks) {
  Engine e;
  std::vector<std::string> opened;
  Application::SetUrlOpener([&](const std::string& url) { opened.push_back(url); });
  struct Case {
    const char* url;
    bool opens;
  };
  const Case cases[] = {
      {"https://example.com/games/harbor", true}, {"HTTP://example.com/a?b=c", true},
      {"file:///etc/passwd", false},              {"javascript:alert(1)", false},
      {"intent://scan#Intent;end", false},        {"https://", false},
      {"https://example.com/a b", false},         {"https://example.com/\nx", false},
      {"", false},                                {"--help https://example.com", false},
  };
  for (const Case& c : cases) {
    std::string url = c.url;
    opened.clear();
    // A new capture for each link, so that the warning about one cannot satisfy the check for the
    // next.
    Log::Capture cap;
    Application::OpenURL(url);
    EXPECT_EQ(opened.size(), c.opens ? 1u : 0u) << c.url;
    EXPECT_EQ(cap.Contains(LogLevel::Warning, "Refused to open"), !c.opens) << c.url;
    // The link with a line break in it must not reach the log as it is, or one message would read
    // as two lines.
    for (const LogLine& line : cap.lines()) EXPECT_EQ(line.message.find('\n'), std::string::npos) << "one line per message";
  }
  // The second case is the last one accepted, so its link must still be there after the eight
  // refusals that follow it.
  EXPECT_EQ(Application::lastOpenedURL(), "HTTP://example.com/a?b=c") << "refused links are not recorded";
  // The opener refers to the local vector, so it is taken out before that vector is destroyed.
  Application::SetUrlOpener(nullptr);
}

TEST(LogTest, CaptureSeesExactMessagesByLevel) {
  Log::Capture cap;
  Log::Info("120");
  Log::Warning("[ORBITEL] retry");
  EXPECT_EQ(cap.lines().size(), 2u);
  // The stored message is the bare text, with no level or time added to it.
  EXPECT_EQ(cap.lines()[0].message, "120");
  EXPECT_TRUE(cap.Contains(LogLevel::Warning, "[ORBITEL]"));
  // "retry" was logged, but as a warning: a match needs both the level and the text.
  EXPECT_FALSE(cap.Contains(LogLevel::Error, "retry"));
}

namespace {
// A log file in a fresh folder, written at most `interval` apart; closed again at the end.
struct LogFileWorld {
  // The interval is set before the file opens, so it holds from the first line on.
  explicit LogFileWorld(std::chrono::milliseconds interval) {
    Log::SetFileInterval(interval);
    EXPECT_TRUE(Log::OpenFile(file));
  }
  // Members are destroyed after this body, so the file is closed before its folder goes. The
  // interval belongs to the shared log and not to this object, so it is put back for the tests
  // that follow.
  ~LogFileWorld() {
    Log::CloseFile();
    Log::SetFileInterval(std::chrono::seconds(1));
  }
  // Reads through a stream of its own while the log may still have the file open. Binary mode
  // keeps the line ends as they were written.
  std::string Text() const {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // Must stay above the file path: members are initialised in the order they are declared, and the
  // path is built from this folder.
  TempDir dir;
  std::filesystem::path file = dir.path() / "ballgate.log";
};
}  // namespace

// The log file is written while the game runs, not at exit: a warning or an error at once, an
// information line within the interval (an hour here, so only the warning can have written it).
TEST(LogFileTest, AWarningWritesEverythingBeforeItAtOnce) {
  LogFileWorld log(std::chrono::hours(1));
  Log::Info("routine line");
  Log::Warning("something odd");
  // The 30 seconds only limit a failing run. They are far below the hour's interval, so a timed
  // write cannot be what makes this pass.
  EXPECT_TRUE(Log::WaitFileWritten(std::chrono::seconds(30)));
  const std::string text = log.Text();
  EXPECT_NE(text.find("] [info] routine line\n"), std::string::npos) << text;
  EXPECT_NE(text.find("] [warning] something odd\n"), std::string::npos) << text;
  Log::Error("broken");
  EXPECT_TRUE(Log::WaitFileWritten(std::chrono::seconds(30)));
  EXPECT_NE(log.Text().find("] [error] broken\n"), std::string::npos);
}

TEST(LogFileTest, InformationLinesAreWrittenWithinTheIntervalWhileTheFileStaysOpen) {
  std::string text;
  {
    LogFileWorld log(std::chrono::milliseconds(20));
    Log::Info("first");
    // No warning or error has been logged, so only the 20 ms interval can bring this line to the
    // file.
    EXPECT_TRUE(Log::WaitFileWritten(std::chrono::seconds(30)));
    EXPECT_NE(log.Text().find("[info] first\n"), std::string::npos);
    // Logging itself never allocates or touches the disk.
    Log::SetConsole(false);
    // Counting starts after the first line has been written and the console switched off, so it
    // covers the 200 calls alone.
    engine::AllocationScope scope;
    for (int i = 0; i < 200; ++i) Log::Info("a line that fits the writer's room");
    EXPECT_EQ(scope.count(), 0u);
    Log::SetConsole(true);
    // Closed by hand so that the text can be read while the folder still exists; it goes at the
    // end of this block.
    Log::CloseFile();
    text = log.Text();
  }
  // "first" and the 200 lines of the loop make 201: none is lost and none is written twice.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 201) << "closing writes the rest";
}
