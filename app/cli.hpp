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
