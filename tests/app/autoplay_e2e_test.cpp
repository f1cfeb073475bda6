// The ballgate executable end to end: the bot plays headless from a fresh data folder, and what
// the game stored agrees with what the run reported; a stage nobody can pass fails and is retried.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <sys/wait.h>

#include "engine/core/prefs.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

struct GameRun {
  int code = -1;
  std::string out, err;
  nlohmann::json report;
};

std::string Slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs the game with `args`; `assets` replaces the level data folder when not empty.
GameRun RunGame(const TempDir& dir, const std::string& args, const fs::path& assets = {}) {
  const fs::path out = dir.path() / "out.txt", err = dir.path() / "err.txt", report = dir.path() / "report.json";
  std::string cmd;
  if (!assets.empty()) cmd += "BALLGATE_ASSETS_DIR='" + assets.string() + "' ";
  cmd += std::string("'") + BALLGATE_EXE + "' " + args + " --report '" + report.string() + "' >'" + out.string() +
         "' 2>'" + err.string() + "'";
  GameRun r;
  const int status = std::system(cmd.c_str());
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = Slurp(out);
  r.err = Slurp(err);
  r.report = nlohmann::json::parse(Slurp(report), nullptr, false);
  return r;
}

int Lines(const std::string& text, const std::string& start) {
  int n = 0;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) n += line.rfind(start, 0) == 0;
  return n;
}

// What the game stored under `key` in `dataDir`, or `missing`.
int Stored(const fs::path& dataDir, const char* key, int missing) {
  engine::PrefsStore store;
  store.Open(dataDir / "prefs.db");
  return store.GetInt(key, missing);
}

}  // namespace

TEST(AutoplayEndToEnd, StageZeroFromAFreshFolderStoresWhatTheRunReported) {
  TempDir dir;
  const fs::path data = dir.path() / "data";
  GameRun run = RunGame(dir, "--headless --autoplay --stages 1 --seed 11 --data-dir '" + data.string() + "'");
  ASSERT_EQ(run.code, 0) << run.err;
  ASSERT_FALSE(run.report.is_discarded()) << "no report";
  EXPECT_EQ(Lines(run.err, "stage "), 1) << run.err;
  EXPECT_NE(run.out.find("Autoplay: 1 of 1 stage(s) cleared"), std::string::npos) << run.out;

  const nlohmann::json& report = run.report;
  EXPECT_EQ(report["outcome"], "done");
  ASSERT_EQ(report["stages"].size(), 1u);
  const nlohmann::json& s = report["stages"][0];
  EXPECT_EQ(s["stage"], 0);
  EXPECT_EQ(s["result"], "cleared");
  EXPECT_EQ(s["retries"], 0);
  EXPECT_GE(s["length"].get<int>(), 5);
  EXPECT_TRUE(s["ending"] == "castle" || s["ending"] == "enemy");
  // Stage 0 teaches: the bot takes the plus gates, so more balls reach the goal than started.
  EXPECT_GT(s["ballsAtGoal"].get<int>(), 5);
  EXPECT_GE(s["peakBalls"].get<int>(), s["ballsAtGoal"].get<int>());
  EXPECT_GT(s["stageGems"].get<int>(), 0);
  EXPECT_GT(s["simSeconds"].get<double>(), 10.0);
  EXPECT_GT(report["frames"].get<int>(), 600);
  EXPECT_LE(report["frameMicros"]["median"].get<double>(), report["frameMicros"]["p99"].get<double>());
  EXPECT_LE(report["frameMicros"]["p99"].get<double>(), report["frameMicros"]["max"].get<double>());
  EXPECT_GT(report["loadMicros"].get<double>(), 0.0);
  // The launch: the game scene shows once the splash's logo has faded (2.57 s), within a frame.
  EXPECT_GE(report["splash"]["shownAt"].get<double>(), 2.57);
  EXPECT_LT(report["splash"]["shownAt"].get<double>(), 2.57 + 2.0 / 60.0);
  EXPECT_GT(report["splash"]["loadSeconds"].get<double>(), 0.0);
  EXPECT_GT(report["splash"]["longestFrameMicros"].get<double>(), 0.0);
  EXPECT_TRUE(report["allocationsDuringPlay"].is_number_unsigned());

  // A fresh folder: the stage's gems are the whole balance, and the next stage is stored.
  EXPECT_EQ(report["totalGem"], s["stageGems"]);
  EXPECT_EQ(Stored(data, "GameStageNum", -1), 1);
  EXPECT_EQ(Stored(data, "TotalGem", -1), report["totalGem"].get<int>());
  EXPECT_EQ(Stored(data, "StartBallCount", 5), report["startBallCount"].get<int>());
}

TEST(AutoplayEndToEnd, AStageOfMinusGatesFailsAndIsRetried) {
  TempDir dir;
  const fs::path src = BALLGATE_SOURCE;
  const fs::path assets = dir.path() / "assets", data = dir.path() / "data";
  fs::create_directories(assets);
  fs::copy_file(src / "tests/app/data/minus_ring_levels.json", assets / "levels.json");
  fs::copy_file(src / "assets/castles.json", assets / "castles.json");

  GameRun run = RunGame(dir, "--headless --autoplay --stages 1 --max-retries 2 --data-dir '" + data.string() + "'", assets);
  EXPECT_EQ(run.code, 1) << "the stage was not cleared";
  ASSERT_FALSE(run.report.is_discarded()) << run.err;
  ASSERT_EQ(run.report["stages"].size(), 1u);
  const nlohmann::json& s = run.report["stages"][0];
  EXPECT_EQ(s["stage"], 0);
  EXPECT_EQ(s["result"], "failed");
  // Each retry rebuilt the stage with its minus gates at full count: a used-up gate left hidden
  // would have let the next attempt's balls through to the goal.
  EXPECT_EQ(s["retries"], 2);
  EXPECT_EQ(s["ballsAtGoal"], 0);
  EXPECT_EQ(s["stageGems"], 0);
  EXPECT_NE(run.report["outcome"].get<std::string>().find("failed 3 time"), std::string::npos) << run.report["outcome"];
  EXPECT_EQ(Lines(run.err, "stage 0 "), 1) << run.err;

  EXPECT_EQ(Stored(data, "GameStageNum", 0), 0);
  EXPECT_EQ(Stored(data, "TotalGem", 0), 0);
}

TEST(AutoplayEndToEnd, CommandLineErrorsExitWithTwoAndOneLineBeforePlay) {
  TempDir dir;
  { std::ofstream(dir.path() / "file") << "x"; }
  const std::string shotsUnderAFile = "--autoplay --screenshots '" + (dir.path() / "file" / "shots").string() + "'";
  for (const std::string& args : {std::string("--autoplay --stages 0"), std::string("--autoplay --test-stage x"),
                                  std::string("prefs set KEY"), shotsUnderAFile}) {
    GameRun run = RunGame(dir, args);
    EXPECT_EQ(run.code, 2) << args;
    EXPECT_EQ(Lines(run.err, "ballgate: "), 1) << args << ": " << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << args;
  }
  GameRun help = RunGame(dir, "prefs --help");
  EXPECT_EQ(help.code, 0) << help.err;
  EXPECT_NE(help.out.find("set KEY VALUE"), std::string::npos) << help.out;
}

// A tester's stage run without a seed: it says its seed, and stores nothing. The bot's options are
// taken without --autoplay where nobody can play (headless), and the seed repeats the run.
TEST(AutoplayEndToEnd, ATestStageRunKeepsThePlayersProgressAndItsSeedRepeatsIt) {
  TempDir dir;
  const fs::path data = dir.path() / "data";
  {
    engine::PrefsStore store;
    store.Open(data / "prefs.db");
    store.SetInt("GameStageNum", 10);
    store.SetInt("TotalGem", 123);
    ASSERT_TRUE(store.Save());
  }
  const std::string common = "--headless --stages 1 --test-stage 0 --data-dir '" + data.string() + "'";
  GameRun first = RunGame(dir, "--autoplay " + common);
  ASSERT_EQ(first.code, 0) << first.err;
  ASSERT_FALSE(first.report.is_discarded());
  const auto seed = first.report["seed"].get<std::uint64_t>();
  EXPECT_NE(first.out.find("seed " + std::to_string(seed)), std::string::npos) << first.out;
  EXPECT_NE(Slurp(data / "ballgate.log").find("Random seed " + std::to_string(seed)), std::string::npos);
  EXPECT_EQ(first.report["stages"][0]["stage"], 0);
  EXPECT_GT(first.report["totalGem"].get<int>(), 123) << "played with the player's gems";
  EXPECT_EQ(Stored(data, "GameStageNum", -1), 10) << "the player's progress is as it was";
  EXPECT_EQ(Stored(data, "TotalGem", -1), 123);

  GameRun again = RunGame(dir, common + " --seed " + std::to_string(seed));
  ASSERT_EQ(again.code, 0) << again.err;
  ASSERT_FALSE(again.report.is_discarded());
  for (const char* key : {"seed", "frames", "totalGem", "stages"}) EXPECT_EQ(again.report[key], first.report[key]) << key;
  EXPECT_EQ(again.report["splash"]["shownAt"], first.report["splash"]["shownAt"]) << "the same frame on any machine";
  EXPECT_EQ(Stored(data, "GameStageNum", -1), 10);
}

// The level files are read and checked while the game scene loads behind the splash: a malformed
// one stops the run there with one line naming the file and the field, and nothing is played.
TEST(AutoplayEndToEnd, AMalformedLevelFileFoundDuringTheLoadStopsTheRunWithItsOneLine) {
  TempDir dir;
  const fs::path src = BALLGATE_SOURCE;
  const fs::path assets = dir.path() / "assets", data = dir.path() / "data";
  fs::create_directories(assets);
  fs::copy_file(src / "assets/castles.json", assets / "castles.json");
  { std::ofstream(assets / "levels.json") << R"({"slots": "many"})"; }
  GameRun run = RunGame(dir, "--headless --autoplay --stages 1 --data-dir '" + data.string() + "'", assets);
  EXPECT_EQ(run.code, 1) << run.err;
  EXPECT_EQ(Lines(run.err, "ballgate: "), 1) << run.err;
  EXPECT_NE(run.err.find("levels.json: slots"), std::string::npos) << run.err;
  EXPECT_EQ(Lines(run.err, "stage "), 0) << run.err;
  EXPECT_TRUE(run.report.is_discarded()) << "no report of a run that never played";
}
