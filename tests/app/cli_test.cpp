// The command line and the prefs tool.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "app/cli.hpp"
#include "app/prefs_tool.hpp"
#include "tests/engine/core/sqlite_kit.hpp"
#include "tests/support/temp_dir.hpp"

namespace {
// Puts a program name in front, as `main` would receive it, so {"--frames", "10"} is parsed with
// argc 3. The pointers in `argv` borrow from `args`, which this function holds by value until it
// returns. No null pointer closes the array, so the count alone bounds it.
app::ParseResult ParseArgs(std::vector<std::string> args) {
  std::vector<const char*> argv{"ballgate"};
  for (auto& a : args) argv.push_back(a.c_str());
  return app::Parse(static_cast<int>(argv.size()), argv.data());
}

// What one run of the prefs tool left behind. The tests below expect code 0 for success, 1 for a
// key or store that cannot be read, and 2 for a value that `set` refuses.
struct ToolRun {
  int code;
  std::string out, err;
};
// Runs the tool inside the test process through the real parser, with string streams in place of
// the console. {"get", "TotalGem"} becomes `prefs --data-dir <dir> get TotalGem`, so each test
// touches only its own folder. A parse error is reported but does not stop the tool from running.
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
  // Each row is a whole command line with one reason to fail. Several sit just outside a limit: 0
  // and 1001 stages, 0 and 65 workers, -1 retries. "nan" has rows of its own because it compares
  // false with every bound, so a plain range check can let it through.
  const std::vector<std::vector<std::string>> bad = {
      {"--frames"}, {"--frames", "ten"}, {"--frames", "-1"}, {"--seed", "x"}, {"--bogus"},
      {"--data-dir"}, {"prefs"}, {"prefs", "frob"}, {"prefs", "get"}, {"prefs", "set", "k"},
      {"prefs", "--text", "dump"}, {"prefs", "get", "a", "b"}, {"prefs", "dump", "x"},
      {"prefs", "--data-dir", "", "dump"},
      {"--window"}, {"--window", "540"}, {"--window", "540x"}, {"--window", "10x10"}, {"--window", "540x99999"},
      {"--screenshots"}, {"--shot-every", "1"}, {"--screenshots", "d", "--shot-every", "0"},
      {"--screenshots", "d", "--shot-at", "-1"}, {"--screenshots", "d", "--shot-at", "nan"},
      {"--screenshots", "d", "--headless"},
      {"--autoplay", "--stages", "0"}, {"--autoplay", "--stages", "x"}, {"--autoplay", "--stages", "1001"},
      {"--autoplay", "--max-retries", "-1"}, {"--autoplay", "--report"}, {"--test-stage"}, {"--test-stage", "-2"},
      {"--access-url"}, {"--access-url", "ftp://127.0.0.1/"}, {"--access-url", "127.0.0.1:8888"},
      {"--access-url", "http://127.0.0.1:1/?q=1"},
      {"--audio-ad-fill", "1.5"}, {"--audio-ad-fill", "nan"}, {"--review-error", "4"}, {"--review-error"},
      {"--workers"}, {"--workers", "0"}, {"--workers", "65"}, {"--workers", "two"},
  };
  for (const auto& args : bad) {
    auto r = ParseArgs(args);
    EXPECT_FALSE(r.error.empty()) << args[0];
    EXPECT_EQ(r.error.find('\n'), std::string::npos);
    // One form: what is wrong, and for prefs where to look.
    if (args[0] == "prefs") {
      EXPECT_NE(r.error.find("(see ballgate prefs --help)"), std::string::npos) << r.error;
    }
    // A generic count of arguments does not tell the user what to type; the reason has to name it,
    // as the exact text for `set` does below.
    EXPECT_EQ(r.error.find("argument(s)"), std::string::npos) << r.error;
  }
  EXPECT_EQ(ParseArgs({"prefs", "set", "k"}).error, "prefs set needs KEY VALUE (see ballgate prefs --help)");
  auto ok = ParseArgs({"--headless", "--frames", "10", "--seed", "7", "--data-dir", "/tmp/x", "--verbose"});
  EXPECT_TRUE(ok.error.empty());
  EXPECT_TRUE(ok.options.headless);
  EXPECT_TRUE(ok.options.verbose);
  EXPECT_FALSE(ParseArgs({}).options.verbose);
  EXPECT_EQ(*ok.options.frames, 10);
  EXPECT_EQ(*ok.options.seed, 7u);
  // An option left out stays empty rather than holding a default number, so later code can tell
  // "not given" from a chosen count.
  EXPECT_FALSE(ok.options.workers);
  EXPECT_EQ(*ParseArgs({"--workers", "4"}).options.workers, 4);
  // Zero retries is a legal choice, the lowest one: -1 is among the bad lines above.
  auto bot = ParseArgs({"--autoplay", "--stages", "5", "--max-retries", "0", "--report", "r.json", "--test-stage", "3"});
  ASSERT_TRUE(bot.error.empty()) << bot.error;
  EXPECT_TRUE(bot.options.autoplay);
  EXPECT_EQ(bot.options.stages, 5);
  EXPECT_EQ(bot.options.maxRetries, 0);
  EXPECT_EQ(bot.options.report, "r.json");
  EXPECT_EQ(*bot.options.testStage, 3);
  // Without --stages the bot plays 3 stages.
  EXPECT_EQ(ParseArgs({"--autoplay"}).options.stages, 3);
  EXPECT_EQ(ParseArgs({"--access-url", "https://127.0.0.1:4443/base"}).options.accessUrl, "https://127.0.0.1:4443/base");
  auto sdk = ParseArgs({"--audio-ad-fill", "0.5", "--review-error", "2"});
  ASSERT_TRUE(sdk.error.empty()) << sdk.error;
  EXPECT_EQ(sdk.options.audioAdFill, 0.5);
  EXPECT_EQ(sdk.options.reviewError, 2);
  // The capital X is deliberate: the size separator is accepted in either case.
  auto shots = ParseArgs({"--window", "720X1280", "--screenshots", "out", "--shot-every", "0.5", "--shot-at", "2"});
  ASSERT_TRUE(shots.error.empty()) << shots.error;
  EXPECT_EQ(shots.options.windowWidth, 720);
  EXPECT_EQ(shots.options.windowHeight, 1280);
  EXPECT_EQ(shots.options.screenshotDir, "out");
  EXPECT_EQ(*shots.options.shotEvery, 0.5);
  EXPECT_EQ(shots.options.shotAt, std::vector<double>{2.0});
  // The times are kept in the order typed, not sorted, so whoever uses the list cannot assume that
  // it ascends.
  auto several = ParseArgs({"--screenshots", "out", "--shot-at", "3", "--shot-at", "0.5", "--shot-at", "9"});
  ASSERT_TRUE(several.error.empty()) << several.error;
  EXPECT_EQ(several.options.shotAt, (std::vector<double>{3, 0.5, 9})) << "every --shot-at is kept";
  // `prefs` without a command is an error in the table above, but --help lifts that requirement.
  auto help = ParseArgs({"prefs", "--help"});
  EXPECT_TRUE(help.error.empty()) << help.error;
  EXPECT_TRUE(help.options.prefsHelp);
  EXPECT_NE(app::PrefsHelpText().find("delete KEY"), std::string::npos);
}

// The parser accepts all these lines, since it cannot know who will play. `BotOptionsError`
// decides afterwards from the parsed options and `botPlays`, which is why the same --stages 2
// passes in the first case and fails in the second.
TEST(CliTest, TheBotsOptionsGoWhereverTheBotPlays) {
  struct Case {
    std::vector<std::string> args;
    bool botPlays;
    bool ok;
  };
  const Case cases[] = {
      {{"--stages", "2"}, true, true},  // no display: the bot stands in
      {{"--stages", "2"}, false, false},  // a person plays in a window
      {{"--report", "r.json", "--max-retries", "1"}, false, false},
      {{"--autoplay", "--report", "r.json"}, true, true},
      {{"--frames", "10"}, false, true},
  };
  for (const Case& c : cases) {
    auto r = ParseArgs(c.args);
    ASSERT_TRUE(r.error.empty()) << r.error;
    const std::string error = app::BotOptionsError(r.options, c.botPlays);
    EXPECT_EQ(error.empty(), c.ok) << c.args[0] << " " << c.botPlays;
    if (!c.ok) {
      // `rfind` with position 0 is a "starts with" test. The reason must open with the first
      // option on the line, so the third case has to name --report and not --max-retries.
      EXPECT_EQ(error.rfind(c.args[0] + " goes with --autoplay", 0), 0u) << error;
    }
  }
}

TEST(CliTest, AReportOrScreenshotFolderThatCannotBeWrittenIsFoundBeforePlay) {
  TempDir dir;
  const auto p = dir.path();
  // The folder, the plain file and the old report are the obstacles that the cases below run into.
  std::filesystem::create_directories(p / "folder");
  { std::ofstream(p / "file") << "x"; }
  { std::ofstream(p / "old.json") << "{\"kept\": true}"; }
  struct Case {
    std::vector<std::string> args;
    const char* error;  // the start of the reason, or "" for none
  };
  // The failing cases are, in order: a report whose parent folder is missing, a report path that
  // is itself a folder, a screenshot folder beneath a plain file, and a plain file where the
  // folder should go. The last two must pass, one with new outputs and one over an existing
  // report.
  const Case cases[] = {
      {{"--autoplay", "--report", (p / "missing" / "r.json").string()}, "cannot write the report"},
      {{"--autoplay", "--report", (p / "folder").string()}, "cannot write the report"},
      {{"--screenshots", (p / "file" / "shots").string()}, "cannot write screenshots into"},
      {{"--screenshots", (p / "file").string()}, "cannot write screenshots into"},
      {{"--autoplay", "--report", (p / "new.json").string(), "--screenshots", (p / "shots").string()}, ""},
      {{"--autoplay", "--report", (p / "old.json").string()}, ""},
  };
  for (const Case& c : cases) {
    auto r = ParseArgs(c.args);
    ASSERT_TRUE(r.error.empty()) << r.error;
    const std::string error = app::OutputsError(r.options);
    // An empty expected text matches at position 0 of any string, so this line proves nothing for
    // the passing cases; the next one does that.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    EXPECT_EQ(error.empty(), *c.error == '\0') << error;
  }
  EXPECT_FALSE(std::filesystem::exists(p / "new.json")) << "the check leaves no file behind";
  EXPECT_TRUE(std::filesystem::is_directory(p / "shots")) << "the screenshot folder is made";
  EXPECT_TRUE(std::filesystem::is_empty(p / "shots"));
  // Reads the report back whole, because a check that opened it for plain writing would have
  // truncated it while leaving the file in place.
  std::ifstream old(p / "old.json");
  std::string kept((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, "{\"kept\": true}") << "an earlier report stays until the run replaces it";
}

TEST(PrefsToolTest, SetGetDumpAndDelete) {
  TempDir dir;
  EXPECT_EQ(Tool(dir, {"set", "TotalGem", "120"}).code, 0);
  // A leading plus is accepted and not stored: the dump below shows 3.
  EXPECT_EQ(Tool(dir, {"set", "GameStageNum", "+3"}).code, 0);
  // The lowest 32-bit value, to show that the range includes its end.
  EXPECT_EQ(Tool(dir, {"set", "CastleNum", "-2147483648"}).code, 0);
  EXPECT_EQ(Tool(dir, {"set", "PREF_IDCU", "0123abc"}).code, 0) << "a key the game reads as a text";
  // --text overrides the guess from the value's look: 42 is stored as a text and dumped in quotes,
  // where a number has none.
  EXPECT_EQ(Tool(dir, {"set", "--text", "Code", "42"}).code, 0);
  // The dump is ordered by key, not by time of writing: TotalGem was set first and comes last.
  EXPECT_EQ(Tool(dir, {"dump"}).out,
            "CastleNum=-2147483648\nCode=\"42\"\nGameStageNum=3\nPREF_IDCU=\"0123abc\"\nTotalGem=120\n");
  EXPECT_EQ(Tool(dir, {"get", "TotalGem"}).out, "120\n");
  auto missing = Tool(dir, {"get", "Nope"});
  EXPECT_EQ(missing.code, 1);
  EXPECT_EQ(missing.err, "ballgate: no such key: Nope\n") << "the program's own form";
  EXPECT_EQ(Tool(dir, {"delete", "TotalGem"}).code, 0);
  EXPECT_EQ(Tool(dir, {"get", "TotalGem"}).code, 1);
}

TEST(PrefsToolTest, SetRefusesWhatTheGameCannotRead) {
  TempDir dir;
  // 2147483648 is one more than the largest 32-bit integer. The sign cases catch a parser that
  // skips a plus and then accepts a minus, or stops at the first character it cannot use. In the
  // last row --text does not help, because IsAudio may not be stored as a text.
  const std::vector<std::vector<std::string>> refused = {
      {"set", "GameStageNum", "2147483648"}, {"set", "Big", "99999999999"}, {"set", "TotalGem", "+-5"},
      {"set", "X", "--5"},                   {"set", "X", "5-"},            {"set", "TotalGem", "1.5"},
      {"set", "TotalGem", "lots"},           {"set", "--text", "IsAudio", "1"},
  };
  for (const auto& args : refused) {
    ToolRun r = Tool(dir, args);
    EXPECT_EQ(r.code, 2) << args[1] << " " << args.back();
    EXPECT_NE(r.err.find("ballgate: "), std::string::npos) << r.err;
  }
  // All the refusals shared this folder, so the value must be checked before the store is created.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "prefs.db")) << "nothing was written";
  ToolRun text = Tool(dir, {"set", "--text", "Note", "+-5"});
  EXPECT_EQ(text.code, 0) << "--text stores anything as a text";
}

TEST(PrefsToolTest, DumpAndGetOnlyReadAndSayWhatIsWrong) {
  TempDir dir;
  const std::filesystem::path file = dir.path() / "prefs.db";
  ToolRun none = Tool(dir, {"dump"});
  EXPECT_EQ(none.code, 1);
  EXPECT_NE(none.err.find("no preferences store at " + file.string()), std::string::npos) << none.err;
  EXPECT_FALSE(std::filesystem::exists(file)) << "dump creates nothing";

  std::ofstream(file) << "not a store at all, and the game would set it aside";
  for (const char* cmd : {"dump", "get"}) {
    // `get` needs a key to be a valid command line, while `dump` refuses one.
    ToolRun r = cmd == std::string("dump") ? Tool(dir, {"dump"}) : Tool(dir, {"get", "TotalGem"});
    EXPECT_EQ(r.code, 1) << cmd;
    EXPECT_NE(r.err.find(file.string() + " is damaged"), std::string::npos) << r.err;
  }
  EXPECT_EQ(Tool(dir, {"set", "TotalGem", "5"}).code, 1) << "set never sets a damaged store aside either";
  std::size_t files = 0;
  // Counts the store as 1 and anything else as 100, so one sum checks both facts: a copy set aside
  // would give 101, and a renamed store 100.
  for (auto& e : std::filesystem::directory_iterator(dir.path())) files += e.path().filename() == "prefs.db" ? 1 : 100;
  EXPECT_EQ(files, 1u) << "the file stays where it is, alone";

  // The damaged file has to go first, since `set` refuses to replace it. The `set` that follows
  // then creates a proper store with its table, which the raw insert needs.
  std::filesystem::remove(file);
  ASSERT_EQ(Tool(dir, {"set", "TotalGem", "5"}).code, 0);
  // Written straight through SQLite because the tool would refuse the number, which is 2 to the
  // power 40.
  ASSERT_TRUE(sqlitekit::Exec(file, "INSERT INTO prefs VALUES ('GameStageNum', 0, 1099511627776, NULL)"));
  ToolRun dump = Tool(dir, {"dump"});
  // One bad row does not hide the others: readable entries still go to the output, the bad one is
  // named in the errors, and the exit code is 1.
  EXPECT_EQ(dump.out, "TotalGem=5\n");
  EXPECT_EQ(dump.code, 1);
  EXPECT_NE(dump.err.find("cannot read \"GameStageNum\" holds 1099511627776 (outside the 32-bit range)"), std::string::npos)
      << dump.err;
  ToolRun get = Tool(dir, {"get", "GameStageNum"});
  EXPECT_EQ(get.code, 1);
  EXPECT_NE(get.err.find("1099511627776"), std::string::npos) << get.err;
  EXPECT_EQ(Tool(dir, {"get", "TotalGem"}).out, "5\n");
}
