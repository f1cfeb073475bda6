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
  // The ad test panel over the game: IS, RV, Banner, Try stage, Clear stage.
  bool adTestPanel = false;

  // The bot: plays `stages` stages through injected input and reports the run.
  bool autoplay = false;
  int stages = 3;
  int maxRetries = 3;              // retries of one failed stage before the run gives up
  std::filesystem::path report;    // JSON report; empty: none
  // The first option given that only the bot uses (--stages, --max-retries, --report); empty
  // when none was. They are refused where a person plays.
  std::string botOnlyOption;

  // The desktop stand-ins of the phone SDKs.
  double audioAdFill = 1.0;  // share of audio-ad requests that find an ad
  int reviewError = 0;       // error code every review request completes with (0: none)

  // Window and screenshots.
  int windowWidth = 540;
  int windowHeight = 960;
  std::filesystem::path screenshotDir;  // empty: no screenshots
  std::optional<double> shotEvery;      // seconds of game time
  std::vector<double> shotAt;           // each --shot-at, in the order given

  // The daily access report's endpoint for this run (http or https); empty: the settings file's.
  std::string accessUrl;

  // `ballgate prefs ...`
  bool prefsCommand = false;
  bool prefsHelp = false;
  std::vector<std::string> prefsArgs;
  bool prefsText = false;
};

struct ParseResult {
  Options options;
  std::string error;  // empty when the command line is valid
};

ParseResult Parse(int argc, const char* const* argv);
std::string HelpText();
std::string PrefsHelpText();

// The bot's own options given for a run that a person plays: the reason, or an empty text.
std::string BotOptionsError(const Options& options, bool botPlays);
// The report file and the screenshot folder, checked before play so that a run does not end in a
// file it cannot write: the reason (the screenshot folder is created), or an empty text.
std::string OutputsError(const Options& options);

}  // namespace app
