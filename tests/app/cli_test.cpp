// The command line and the prefs tool.
#include <gtest/gtest.h>

#include <sstream>

#include "app/cli.hpp"
#include "app/prefs_tool.hpp"
#include "tests/support/temp_dir.hpp"

namespace {
app::ParseResult ParseArgs(std::vector<std::string> args) {
  std::vector<const char*> argv{"ballgate"};
  for (auto& a : args) argv.push_back(a.c_str());
  return app::Parse(static_cast<int>(argv.size()), argv.data());
}

struct ToolRun {
  int code;
  std::string out, err;
};
ToolRun Tool(const TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), {"prefs", "--data-dir", dir.path().string()});
  auto r = ParseArgs(args);
  EXPECT_TRUE(r.error.empty()) << r.error;
  std::ostringstream out, err;
  int code = app::RunPrefsTool(r.options, out, err);
  return {code, out.str(), err.str()};
}
}  // namespace

TEST(CliTest, BadCommandLinesGiveOneLineReasons) {
  const std::vector<std::vector<std::string>> bad = {
      {"--frames"}, {"--frames", "ten"}, {"--frames", "-1"}, {"--seed", "x"}, {"--bogus"},
      {"--data-dir"}, {"prefs"}, {"prefs", "frob"}, {"prefs", "get"}, {"prefs", "set", "k"},
      {"prefs", "--text", "dump"},
      {"--window"}, {"--window", "540"}, {"--window", "540x"}, {"--window", "10x10"}, {"--window", "540x99999"},
      {"--screenshots"}, {"--shot-every", "1"}, {"--screenshots", "d", "--shot-every", "0"},
      {"--screenshots", "d", "--shot-at", "-1"}, {"--screenshots", "d", "--shot-at", "nan"},
      {"--screenshots", "d", "--headless"},
      {"--stages", "3"}, {"--report", "r.json"}, {"--max-retries", "1"},  // only with --autoplay
      {"--autoplay", "--stages", "0"}, {"--autoplay", "--stages", "x"}, {"--autoplay", "--stages", "1001"},
      {"--autoplay", "--max-retries", "-1"}, {"--autoplay", "--report"}, {"--test-stage"}, {"--test-stage", "-2"},
      {"--workers"}, {"--workers", "0"}, {"--workers", "65"}, {"--workers", "two"},
  };
  for (const auto& args : bad) {
    auto r = ParseArgs(args);
    EXPECT_FALSE(r.error.empty()) << args[0];
    EXPECT_EQ(r.error.find('\n'), std::string::npos);
  }
  auto ok = ParseArgs({"--headless", "--frames", "10", "--seed", "7", "--data-dir", "/tmp/x", "--verbose"});
  EXPECT_TRUE(ok.error.empty());
  EXPECT_TRUE(ok.options.headless);
  EXPECT_TRUE(ok.options.verbose);
  EXPECT_FALSE(ParseArgs({}).options.verbose);
  EXPECT_EQ(*ok.options.frames, 10);
  EXPECT_EQ(*ok.options.seed, 7u);
  EXPECT_FALSE(ok.options.workers);
  EXPECT_EQ(*ParseArgs({"--workers", "4"}).options.workers, 4);
  auto bot = ParseArgs({"--autoplay", "--stages", "5", "--max-retries", "0", "--report", "r.json", "--test-stage", "3"});
  ASSERT_TRUE(bot.error.empty()) << bot.error;
  EXPECT_TRUE(bot.options.autoplay);
  EXPECT_EQ(bot.options.stages, 5);
  EXPECT_EQ(bot.options.maxRetries, 0);
  EXPECT_EQ(bot.options.report, "r.json");
  EXPECT_EQ(*bot.options.testStage, 3);
  EXPECT_EQ(ParseArgs({"--autoplay"}).options.stages, 3);
  auto shots = ParseArgs({"--window", "720X1280", "--screenshots", "out", "--shot-every", "0.5", "--shot-at", "2"});
  ASSERT_TRUE(shots.error.empty()) << shots.error;
  EXPECT_EQ(shots.options.windowWidth, 720);
  EXPECT_EQ(shots.options.windowHeight, 1280);
  EXPECT_EQ(shots.options.screenshotDir, "out");
  EXPECT_EQ(*shots.options.shotEvery, 0.5);
  EXPECT_EQ(*shots.options.shotAt, 2.0);
}

TEST(PrefsToolTest, SetGetDumpAndDelete) {
  TempDir dir;
  EXPECT_EQ(Tool(dir, {"set", "TotalGem", "120"}).code, 0);
  EXPECT_EQ(Tool(dir, {"set", "GameStageNum", "-3"}).code, 0);
  EXPECT_EQ(Tool(dir, {"set", "PREF_IDCU", "0123abc"}).code, 0);
  EXPECT_EQ(Tool(dir, {"set", "--text", "Code", "42"}).code, 0);
  EXPECT_EQ(Tool(dir, {"set", "Big", "99999999999"}).code, 0) << "beyond 32 bits stays text";
  EXPECT_EQ(Tool(dir, {"dump"}).out,
            "Big=\"99999999999\"\nCode=\"42\"\nGameStageNum=-3\nPREF_IDCU=\"0123abc\"\nTotalGem=120\n");
  EXPECT_EQ(Tool(dir, {"get", "TotalGem"}).out, "120\n");
  auto missing = Tool(dir, {"get", "Nope"});
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find("Nope"), std::string::npos);
  EXPECT_EQ(Tool(dir, {"delete", "TotalGem"}).code, 0);
  EXPECT_EQ(Tool(dir, {"get", "TotalGem"}).code, 1);
}
