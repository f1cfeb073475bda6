#pragma once
// Command line of the ballgate executable.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace app {

struct Options {
  bool help = false;
  bool headless = false;
  std::optional<std::int64_t> frames;
  std::optional<std::uint64_t> seed;
  std::filesystem::path dataDir;
  // 0 or more plays that stage number (the scene's testStageNum) instead of the stored progress.
  std::optional<int> testStage;
  // Threads of the engine's job system, which the physics step splits its work over. One unless
  // asked: on a machine whose cores are busy with other work, more threads wait for each other.
  std::optional<int> workers;
  // Information lines of the log on standard error too (warnings and errors always are; the
  // log file has everything).
  bool verbose = false;

  // The bot: plays `stages` stages through injected input and reports the run.
  bool autoplay = false;
  int stages = 3;
  int maxRetries = 3;              // retries of one failed stage before the run gives up
  std::filesystem::path report;    // JSON report; empty: none

  // Window and screenshots.
  int windowWidth = 540;
  int windowHeight = 960;
  std::filesystem::path screenshotDir;  // empty: no screenshots
  std::optional<double> shotEvery;      // seconds of game time
  std::optional<double> shotAt;

  // `ballgate prefs ...`
  bool prefsCommand = false;
  std::vector<std::string> prefsArgs;
  bool prefsText = false;
};

struct ParseResult {
  Options options;
  std::string error;  // empty when the command line is valid
};

ParseResult Parse(int argc, const char* const* argv);
std::string HelpText();

}  // namespace app
