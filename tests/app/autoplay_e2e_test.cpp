// The ballgate executable end to end: the bot plays headless from a fresh data folder, and what
// the game stored agrees with what the run reported; a stage nobody can pass fails and is retried.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "engine/core/prefs.hpp"
#include "tests/support/local_http.hpp"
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

// A run that plays sends its access report here unless the test names a server of its own: the
// shipped test address is a fixed port, and whatever listens there on a machine would change
// the run.
std::string AccessPeerUnlessGiven(const std::string& args) {
  if (args.find("--data-dir") == std::string::npos || args.find("--access-url") != std::string::npos) return {};
  static testnet::LocalHttpServer peer;
  return peer.url("/client/access");
}

// Runs the game with `args`; `assets` replaces the level data folder when not empty.
GameRun RunGame(const TempDir& dir, const std::string& args, const fs::path& assets = {}) {
  const fs::path out = dir.path() / "out.txt", err = dir.path() / "err.txt", report = dir.path() / "report.json";
  std::string cmd;
  if (!assets.empty()) cmd += "BALLGATE_ASSETS_DIR='" + assets.string() + "' ";
  const std::string peer = AccessPeerUnlessGiven(args);
  cmd += std::string("'") + BALLGATE_EXE + "' " + args + (peer.empty() ? "" : " --access-url " + peer) + " --report '" +
         report.string() + "' >'" + out.string() + "' 2>'" + err.string() + "'";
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

// A player's saved progress in `dataDir`.
void StoreProgress(const fs::path& dataDir, std::initializer_list<std::pair<const char*, int>> values) {
  engine::PrefsStore store;
  store.Open(dataDir / "prefs.db");
  for (const auto& [key, value] : values) store.SetInt(key, value);
  store.Save();
  EXPECT_TRUE(store.WaitForWrites());
}

// Starts the game with `args`, waits until it has printed `line` on standard error, sends
// `signal` and waits for the end. Standard output and the report are read as for RunGame.
GameRun InterruptGame(const TempDir& dir, const std::vector<std::string>& args, const std::string& line, int signal) {
  const fs::path out = dir.path() / "out.txt", report = dir.path() / "report.json";
  std::string joined;
  for (const auto& a : args) joined += a + ' ';
  const std::string peer = AccessPeerUnlessGiven(joined);  // its thread starts here, before the fork
  int pipeFds[2];
  EXPECT_EQ(pipe(pipeFds), 0);
  const pid_t child = fork();
  if (child == 0) {
    dup2(pipeFds[1], STDERR_FILENO);
    if (std::FILE* f = std::freopen(out.c_str(), "w", stdout); !f) _exit(99);
    close(pipeFds[0]);
    std::vector<std::string> all = {BALLGATE_EXE};
    all.insert(all.end(), args.begin(), args.end());
    if (!peer.empty()) all.insert(all.end(), {"--access-url", peer});
    all.insert(all.end(), {"--report", report.string()});
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(BALLGATE_EXE, argv.data());
    _exit(98);
  }
  close(pipeFds[1]);
  GameRun r;
  bool sent = false;
  char buf[4096];
  for (ssize_t n; (n = read(pipeFds[0], buf, sizeof buf)) > 0;) {
    r.err.append(buf, static_cast<std::size_t>(n));
    if (!sent && r.err.find(line) != std::string::npos) {
      kill(child, signal);
      sent = true;
    }
  }
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = Slurp(out);
  r.report = nlohmann::json::parse(Slurp(report), nullptr, false);
  return r;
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
  // How many frames of the promotion clip showed follows its decoder thread's pace (no frame waits
  // for it); that the start screen's tile plays is CPButtonHudTest's, on the virtual clock.
  EXPECT_TRUE(report["promoFramesShown"].is_number_unsigned());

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
  fs::copy_file(src / "assets/access.json", assets / "access.json");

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

// Every line of a JSON-lines file of the data folder.
std::vector<nlohmann::json> JsonLines(const fs::path& file) {
  std::vector<nlohmann::json> out;
  std::istringstream in(Slurp(file));
  for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line, nullptr, false));
  return out;
}

TEST(AutoplayEndToEnd, FiveStagesShowInterstitialsFromTheThirdOnAndPayForEveryImpression) {
  TempDir dir;
  const fs::path data = dir.path() / "data";
  testnet::LocalHttpServer busy;
  busy.Answer(503, "busy");
  GameRun run = RunGame(dir, "--headless --autoplay --stages 5 --seed 1 --data-dir '" + data.string() +
                                 "' --access-url " + busy.url("/client/access"));
  ASSERT_EQ(run.code, 0) << run.err;
  ASSERT_EQ(run.report["stages"].size(), 5u);
  int interstitials = 0, rewarded = 0;
  for (const nlohmann::json& s : run.report["stages"]) {
    if (s["stage"].get<int>() < 2) {
      EXPECT_EQ(s["interstitials"], 0) << "stage " << s["stage"];
    }
    interstitials += s["interstitials"].get<int>();
    rewarded += s["rewarded"].get<int>();
  }
  EXPECT_GE(interstitials, 1);
  EXPECT_GE(rewarded, 1) << "the bot watches the rewarded offer to its reward";
  EXPECT_NE(run.out.find("Ads: " + std::to_string(interstitials) + " interstitial(s)"), std::string::npos) << run.out;
  // Play allocates nothing, the frames an ending opens in included: its analytics events, the
  // interstitial and its reload, the ads' delayed preparing, and the access report's re-sends
  // (its server is busy, so it retries during the first stage).
  EXPECT_EQ(run.report["allocationsDuringPlay"], 0);
  for (const nlohmann::json& s : run.report["stages"]) EXPECT_EQ(s["allocations"], 0) << "stage " << s["stage"];
  EXPECT_EQ(run.report["access"]["attempts"], 4);
  EXPECT_EQ(busy.count(), 4u);

  // Each request the gate let through came more than its 30 s after the last full-screen ad.
  std::istringstream log(Slurp(data / "ballgate.log"));
  int requests = 0;
  for (std::string line; std::getline(log, line);) {
    const std::size_t at = line.find("====Interval  ");
    if (at == std::string::npos) continue;
    ++requests;
    EXPECT_GT(std::stod(line.substr(at + 14)), 30.0) << line;
  }
  EXPECT_GE(requests, interstitials);

  // One attribution record per paid impression, and together the run's revenue.
  const std::vector<nlohmann::json> records = JsonLines(data / "attribution.jsonl");
  EXPECT_EQ(static_cast<int>(records.size()), interstitials + rewarded);
  double revenue = 0;
  for (const nlohmann::json& r : records) {
    ASSERT_FALSE(r.is_discarded());
    EXPECT_EQ(r["adPlatform"], "AppLovin");
    EXPECT_EQ(r["currency"], "USD");
    revenue += r["revenue"].get<double>();
  }
  EXPECT_NEAR(run.report["adRevenueUSD"].get<double>(), revenue, 1e-5);

  // The same impressions as analytics events, each with the mediation SDK's own ad info.
  std::vector<nlohmann::ordered_json> impressions;  // ordered: the parameters' order is checked
  std::istringstream lines(Slurp(data / "analytics.jsonl"));
  for (std::string line; std::getline(lines, line);) {
    const auto e = nlohmann::ordered_json::parse(line);
    if (e["name"] == "ad_impression") impressions.push_back(e["parameters"]);
  }
  ASSERT_EQ(impressions.size(), records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    const nlohmann::ordered_json& p = impressions[i];
    std::vector<std::string> names;
    for (auto it = p.begin(); it != p.end(); ++it) names.push_back(it.key());
    EXPECT_EQ(names, (std::vector<std::string>{"ad_platform", "ad_source", "ad_format", "ad_placement", "currency", "value"}));
    EXPECT_EQ(p["ad_platform"], "MAX");
    EXPECT_TRUE(p["ad_format"] == "Interstitial" || p["ad_format"] == "Rewarded Video") << p;
    EXPECT_NEAR(p["value"].get<double>(), records[i]["revenue"].get<double>(), 1e-12);
  }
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
  StoreProgress(data, {{"GameStageNum", 10}, {"TotalGem", 123}});
  const std::string common = "--headless --stages 1 --test-stage 0 --data-dir '" + data.string() + "'";
  GameRun first = RunGame(dir, "--autoplay " + common);
  // Each run draws a new seed: the summary on standard output names it, so a failure can be replayed.
  ASSERT_EQ(first.code, 0) << first.out << first.err;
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
  for (const char* name : {"castles.json", "access.json", "settings.json"}) fs::copy_file(src / "assets" / name, assets / name);
  { std::ofstream(assets / "levels.json") << R"({"slots": "many"})"; }
  GameRun run = RunGame(dir, "--headless --autoplay --stages 1 --data-dir '" + data.string() + "'", assets);
  EXPECT_EQ(run.code, 1) << run.err;
  EXPECT_EQ(Lines(run.err, "ballgate: "), 1) << run.err;
  EXPECT_NE(run.err.find("levels.json: slots"), std::string::npos) << run.err;
  EXPECT_EQ(Lines(run.err, "stage "), 0) << run.err;
  EXPECT_TRUE(run.report.is_discarded()) << "no report of a run that never played";
}

// Ctrl-C or SIGTERM: the frame under way ends, progress is saved, the summary and the report say
// "interrupted", and the exit status is 128 + the signal.
TEST(AutoplayEndToEnd, AStopSignalEndsTheRunWithItsSummaryReportAndProgress) {
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    TempDir dir;
    const fs::path data = dir.path() / "data";
    GameRun run = InterruptGame(
        dir, {"--headless", "--autoplay", "--stages", "1000", "--seed", "11", "--data-dir", data.string()}, "stage 0 (", signal);
    EXPECT_EQ(run.code, 128 + signal) << run.err;
    EXPECT_NE(run.out.find("stage(s) cleared (interrupted)"), std::string::npos) << run.out;
    ASSERT_FALSE(run.report.is_discarded()) << run.err;
    EXPECT_EQ(run.report["outcome"], "interrupted");
    EXPECT_EQ(run.report["progressSaved"], true);
    ASSERT_GE(run.report["stages"].size(), 1u);
    EXPECT_EQ(run.report["stages"][0]["result"], "cleared");
    EXPECT_EQ(Stored(data, "TotalGem", -1), run.report["totalGem"].get<int>()) << "what the run won is stored";
    EXPECT_GE(Stored(data, "GameStageNum", -1), 1);
  }
}

TEST(AutoplayEndToEnd, WhatCannotBeWrittenFailsTheRunAndSaysSo) {
  TempDir dir;
  const fs::path data = dir.path() / "data";
  StoreProgress(data, {{"TotalGem", 77}});
  const std::string before = Slurp(data / "prefs.db");
  fs::create_directory(data / "prefs.db-journal");  // the store cannot even be read
  GameRun run = RunGame(dir, "--headless --autoplay --stages 1 --seed 11 --data-dir '" + data.string() + "'");
  EXPECT_EQ(run.code, 1) << run.err;
  EXPECT_NE(run.out.find("Progress was not saved: Preferences store " + (data / "prefs.db").string()), std::string::npos)
      << run.out;
  ASSERT_FALSE(run.report.is_discarded());
  EXPECT_EQ(run.report["progressSaved"], false);
  EXPECT_EQ(Slurp(data / "prefs.db"), before) << "the stored progress is left as it was";

  // A report on a full device: the run fails and says why.
  const std::string cmd = std::string("'") + BALLGATE_EXE + "' --headless --autoplay --frames 30 --data-dir '" +
                          (dir.path() / "data2").string() + "' --report /dev/full >/dev/null 2>'" +
                          (dir.path() / "err.txt").string() + "'";
  const int status = std::system(cmd.c_str());
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
  EXPECT_NE(Slurp(dir.path() / "err.txt").find("cannot write the report /dev/full: cannot be written (No space left"),
            std::string::npos)
      << Slurp(dir.path() / "err.txt");

  // Screenshots on a disk that fills up (each file may grow to 40 KiB; a frame needs more).
  const fs::path shots = dir.path() / "shots";
  const std::string full = "trap '' XFSZ; ulimit -f 40; exec '" + std::string(BALLGATE_EXE) +
                           "' --autoplay --frames 60 --screenshots '" + shots.string() + "' --shot-every 0.5 --data-dir '" +
                           (dir.path() / "data3").string() + "' >/dev/null 2>'" + (dir.path() / "err.txt").string() + "'";
  const int shotStatus = std::system(full.c_str());
  EXPECT_EQ(WIFEXITED(shotStatus) ? WEXITSTATUS(shotStatus) : -1, 1);
  const std::string err = Slurp(dir.path() / "err.txt");
  EXPECT_NE(err.find("Wrote 0 screenshot(s)"), std::string::npos) << err;
  EXPECT_NE(err.find("screenshot(s) could not be written"), std::string::npos) << err;
  EXPECT_TRUE(fs::is_empty(shots)) << "no empty or cut files are left";
}

TEST(AutoplayEndToEnd, AMalformedAccessSettingsFileStopsTheGameNamingFileAndField) {
  TempDir dir;
  const fs::path src = BALLGATE_SOURCE;
  const fs::path assets = dir.path() / "assets";
  fs::create_directories(assets);
  fs::copy_file(src / "assets/levels.json", assets / "levels.json");
  fs::copy_file(src / "assets/castles.json", assets / "castles.json");
  std::ofstream(assets / "access.json") << R"({"productionEndpoint": "http://insecure.example", "testEndpoint": "http://127.0.0.1:8888"})";
  GameRun run = RunGame(dir, "--headless --autoplay --stages 1 --data-dir '" + (dir.path() / "data").string() + "'", assets);
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("access.json: productionEndpoint: must be an https address"), std::string::npos) << run.err;
}

// The access report goes to the server given on the command line, and the analytics events of two
// stages carry the user id it reported.
TEST(AutoplayEndToEnd, TwoStagesReportAccessAndLeaveTheirAnalyticsEventsUnderItsUserId) {
  TempDir dir;
  testnet::LocalHttpServer server;
  const fs::path data = dir.path() / "data";
  GameRun run = RunGame(dir, "--headless --autoplay --stages 2 --seed 5 --data-dir '" + data.string() +
                                 "' --access-url " + server.url());
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.report["access"], nlohmann::json::parse(R"({"attempts":1,"lastResponseCode":200,"result":"sent"})"));
  const auto seen = server.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].path, "/client/access");
  const nlohmann::json body = nlohmann::json::parse(seen[0].body);
  EXPECT_EQ(body["accessType"], "install");
  EXPECT_EQ(body["platform"], "unknown");
  const std::string cuid = body["cuid"];
  {
    engine::PrefsStore store;
    store.Open(data / "prefs.db");
    EXPECT_EQ(store.GetString("PREF_IDCU"), cuid) << "the minted id was kept";
  }

  std::map<std::string, int> counts;
  std::vector<std::string> clears;
  std::ifstream in(data / "analytics.jsonl");
  for (std::string line; std::getline(in, line);) {
    const nlohmann::json e = nlohmann::json::parse(line);
    const std::string name = e["name"];
    ++counts[name];
    if (name != "social_activate_app") {
      EXPECT_EQ(e["userId"], cuid) << line;
    }
    if (name == "Clear") clears.push_back(e["parameters"]["Stage"]);
  }
  int attempts = 0;
  for (const auto& stage : run.report["stages"]) attempts += 1 + stage["retries"].get<int>();
  EXPECT_EQ(counts["app_open"], 1);
  EXPECT_EQ(counts["social_activate_app"], 1);
  // Each attempt, and the next stage's start after the last clear.
  EXPECT_EQ(counts["Try"], attempts + 1);
  EXPECT_EQ(counts["level_start"], counts["Try"]);
  EXPECT_EQ(clears, (std::vector<std::string>{"Stage 000", "Stage 001", "Stage 002"})) << "the first-launch clear once";
  EXPECT_EQ(counts["level_end"], 3);
  nlohmann::json expected = nlohmann::json::object();
  for (const auto& [name, count] : counts) expected[name] = count;
  EXPECT_EQ(run.report["analyticsEvents"], expected);
}

TEST(AutoplayEndToEnd, AMalformedAdsFileIsNamedAndTheGamePlaysWithoutAds) {
  struct Case {
    const char* file;
    const char* text;
    const char* named;
  };
  const Case cases[] = {
      {"settings.json", R"({"ads": {"fill": 2}})", "settings.json: ads.fill: must be from 0 to 1, found 2"},
      {"AdUnitIDs.asset", R"({"type": "AdUnitID", "AOS_RV_AdUnitID": 7})", "AdUnitIDs.asset: AOS_RV_AdUnitID"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TempDir dir;
    const fs::path src = BALLGATE_SOURCE;
    const fs::path assets = dir.path() / "assets", data = dir.path() / "data";
    fs::create_directories(assets);
    for (const char* name : {"levels.json", "castles.json", "access.json", "settings.json", "AdUnitIDs.asset"}) {
      if (std::string(name) != c.file) fs::copy_file(src / "assets" / name, assets / name);
    }
    std::ofstream(assets / c.file) << c.text;
    GameRun run = RunGame(dir, "--headless --autoplay --stages 1 --seed 2 --data-dir '" + data.string() + "'", assets);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
    ASSERT_EQ(run.report["stages"].size(), 1u);
    EXPECT_EQ(run.report["stages"][0]["rewarded"], 0) << "no ads";
    EXPECT_EQ(run.report["adRevenueUSD"], 0);
    EXPECT_FALSE(fs::exists(data / "attribution.jsonl"));
  }
}
