/*
 * Turns the command line into an Options value and explains, as text for the caller to show, why
 * one cannot be used. Parse walks the arguments once, checks each value as it meets it, then
 * checks the combinations. The two later checks read the Options that Parse filled:
 * BotOptionsError needs to know who plays, and OutputsError tries the report file and screenshot
 * folder on disk. Problems come back as strings, where empty means none; nothing here prints or
 * exits. The help texts and the prefs checks share the constants near the top.
 */
#include "app/cli.hpp"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>

#include "analytics/access_settings.hpp"

namespace app {

namespace {
// True only when the whole string is one number in range for T. from_chars stops at the first
// character it cannot use, so "12x" ends before the x and fails the end test. It takes no leading
// space or plus sign, and ignores the locale. `out` may hold 12 after that failure, so use it only
// when the result is true.
template <class T>
bool ParseNumber(const std::string& s, T& out) {
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

// "540x960"
bool ParseSize(const std::string& s, int& w, int& h) {
  // Splits at the first x: "540x960" gives "540" and "960". "540x" fails on its empty half, and
  // "540x960x2" fails because "960x2" is not wholly a number.
  auto x = s.find_first_of("xX");
  return x != std::string::npos && ParseNumber(s.substr(0, x), w) && ParseNumber(s.substr(x + 1), h);
}

// from_chars reads "inf" and "nan" as doubles, so the finite test has to refuse them. Zero passes
// here; an option that needs more than zero adds its own test.
bool ParseSeconds(const std::string& s, double& out) { return ParseNumber(s, out) && std::isfinite(out) && out >= 0; }
}  // namespace

namespace {
// Has no newline at its end because both help texts splice it into a line of their own.
constexpr const char* kPrefsUsage = "ballgate prefs [--data-dir DIR] dump | get KEY | set [--text] KEY VALUE | delete KEY";

constexpr const char* kPrefsCommands = R"(  dump              one KEY=VALUE line per stored key, sorted; text values in double quotes
  get KEY           the stored value of KEY (exit 1 when absent)
  set KEY VALUE     store VALUE: an integer when it is one, text otherwise (--text forces text);
                    refused (exit 2) when the game could not read it: an integer beyond 32 bits,
                    a malformed number, a text for a key that holds an integer
  delete KEY        remove KEY
  dump and get only read: they never create, move or change a file, and exit 1 when the store
  is missing or cannot be read
)";

// What each prefs command takes after its name.
struct PrefsCommand {
  const char* name;
  const char* args;
  // Arguments expected after the command's name, which is itself the first entry of prefsArgs: set
  // has 2 here and needs 3 entries in all.
  std::size_t count;
};
// Parse accepts just the names in this table. A new command needs a row here and its lines in
// kPrefsUsage and kPrefsCommands, which are written by hand.
constexpr PrefsCommand kPrefsTable[] = {{"dump", "", 0}, {"get", "KEY", 1}, {"set", "KEY VALUE", 2}, {"delete", "KEY", 1}};
}  // namespace

// The defaults and ranges in this text are typed in, not taken from the code, so a changed limit
// in Parse has to be changed here too.
std::string HelpText() {
  return std::string(R"(Ballgate: roll balls through the gates, fire them at the castle.

Usage:
  ballgate [options]                 play in a window (drag sideways to turn the tube, click to
                                     fire, drag to aim; Escape or Ctrl+Q quits); without a
                                     display the bot plays instead
  ballgate --autoplay [options]      the bot plays through injected input and reports the run
  )") + kPrefsUsage + R"(

Options:
  --autoplay        the bot plays: first touch on the track, drags that turn the best gate of
                    each group into the balls' path, a tap to fire, drags that aim at what still
                    stands, the continue button, retry after a fail; on the virtual clock, as fast
                    as the machine allows (in a visible window at the display's pace); one
                    progress line per stage on standard error, a summary on standard output
  --stages N        stages the bot plays (default 3; 1 to 1000)
  --max-retries N   retries of a failed stage before the bot gives up (default 3; 0 to 100)
  --report FILE     write the run report (JSON) to FILE
                    (these three go with --autoplay, or without a display, where the bot plays)
  --test-stage K    play stage number K (0 is the first) on a copy of the saved progress: the
                    run keeps nothing, so a player's progress stays as it was
  --ad-test-panel   show the ad test panel over the game: buttons that show an interstitial
                    (through the interval gate), a rewarded video and the banner, and report a
                    stage try and a stage clear to analytics
  --headless        run without a window (no drawing; everything else runs); also
                    what happens, with a notice, on a machine without a display
  --frames N        stop after N frames (without a display and without the bot's options:
                    run the untouched scene for N frames)
  --seed N          seed of the random stream (default: from the clock; the seed used is
                    printed and logged, so --seed repeats a run)
  --workers N       threads the physics step splits its work over, this one included (1 to 64;
                    default 1); a seeded run ends the same on any number
  --data-dir DIR    folder of the saved progress (prefs.db) and the log (ballgate.log);
                    default: the user's data folder
  --verbose         show the log's information lines on standard error too (warnings and
                    errors always show; ballgate.log in the data folder has every line)
  --window WxH      window size in pixels (default 540x960, portrait)
  --screenshots DIR write PNG frames into DIR (frame-NNNNNN.png), on the game clock;
                    without a display they are drawn offscreen (and the bot plays);
                    alone: one a second
  --shot-every S    a frame every S seconds of game time
  --shot-at S       a frame at S seconds of game time (may be given several times)
  --audio-ad-fill F share of audio-ad requests that find an ad, 0 to 1 (default 1)
  --review-error N  the review prompt's requests fail with error code N, 1 to 3 (default 0:
                    they succeed)
  --access-url URL  send the daily access report of this run to URL (http or https;
                    /client/access is added), instead of the endpoint in assets/access.json
  --help            show this text

Exit status: 0 when the run did what was asked (the bot cleared every stage), 1 when it could
not (a stage failed past its retries, the bot got stuck, a file could not be written), 2 for a
bad command line or a report or screenshot folder that cannot be written (checked before play).

Preferences:
)" + kPrefsCommands;
}

std::string PrefsHelpText() {
  return std::string("Reads and edits the saved progress (prefs.db in the data folder).\n\nUsage:\n  ") + kPrefsUsage +
         "\n\n  --data-dir DIR    the data folder (default: the user's data folder)\n" + kPrefsCommands;
}

// Stops at the first problem and returns with `error` set. Some numbers are parsed straight into
// the options before their range is tested, so the options mean something only while `error` is
// empty.
ParseResult Parse(int argc, const char* const* argv) {
  ParseResult r;
  Options& o = r.options;
  // Skips the program's name, so argc must be at least 1.
  std::vector<std::string> args(argv + 1, argv + argc);
  auto fail = [&](std::string msg) {
    r.error = std::move(msg);
    return r;
  };
  // Keeps the first bot option given, for BotOptionsError to name. It is not refused here because,
  // without a display, the bot plays even when --autoplay is absent.
  auto botOnly = [&](const char* name) {
    if (o.botOnlyOption.empty()) o.botOnlyOption = name;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument whatever it looks like and moves `i` past it, so the loop does not
    // read it again as an option. Thus "--frames -5" reaches the range test and gets the message
    // about frames.
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    std::string v;
    // Once prefs has been seen, every later argument belongs to it, and the `continue` below keeps
    // the game's options out of reach.
    if (o.prefsCommand) {
      if (a == "--data-dir") {
        if (!value(v) || v.empty()) return fail("--data-dir needs a folder (see ballgate prefs --help)");
        o.dataDir = v;
      } else if (a == "--text") {
        o.prefsText = true;
      } else if (a == "--help" || a == "-h") {
        o.prefsHelp = true;
      } else {
        // Kept as it stands, so in "prefs set KEY -5" the -5 arrives as the value and is not
        // refused as an unknown option.
        o.prefsArgs.push_back(a);
      }
      continue;
    }
    if (a == "--help" || a == "-h") {
      // Parsing goes on after this, so a bad option later on the line is still an error.
      o.help = true;
    } else if (a == "--headless") {
      o.headless = true;
    } else if (a == "--verbose") {
      o.verbose = true;
    } else if (a == "--ad-test-panel") {
      o.adTestPanel = true;
    } else if (a == "--frames") {
      std::int64_t n = 0;
      if (!value(v) || !ParseNumber(v, n) || n < 0) return fail("--frames needs a number of frames (0 or more)");
      o.frames = n;
    } else if (a == "--seed") {
      std::uint64_t n = 0;
      // from_chars takes no minus sign for an unsigned type, so "-1" is refused and does not wrap
      // round to a huge seed.
      if (!value(v) || !ParseNumber(v, n)) return fail("--seed needs a non-negative integer");
      o.seed = n;
    } else if (a == "--workers") {
      int n = 0;
      if (!value(v) || !ParseNumber(v, n) || n < 1 || n > 64) return fail("--workers needs a number of threads, 1 to 64");
      o.workers = n;
    } else if (a == "--data-dir") {
      if (!value(v) || v.empty()) return fail("--data-dir needs a folder");
      o.dataDir = v;
    } else if (a == "--window") {
      int w = 0, h = 0;
      if (!value(v) || !ParseSize(v, w, h) || w < 64 || h < 64 || w > 8192 || h > 8192) {
        return fail("--window needs a size WIDTHxHEIGHT, each 64 to 8192 pixels (for example 540x960)");
      }
      o.windowWidth = w;
      o.windowHeight = h;
    } else if (a == "--screenshots") {
      if (!value(v) || v.empty()) return fail("--screenshots needs a folder");
      o.screenshotDir = v;
    } else if (a == "--shot-every") {
      double s = 0;
      if (!value(v) || !ParseSeconds(v, s) || s <= 0) return fail("--shot-every needs a number of seconds above 0");
      o.shotEvery = s;
    } else if (a == "--shot-at") {
      double s = 0;
      if (!value(v) || !ParseSeconds(v, s)) return fail("--shot-at needs a number of seconds (0 or more)");
      // Each use adds a time, kept in the order given, without sorting or dropping repeats.
      o.shotAt.push_back(s);
    } else if (a == "--autoplay") {
      o.autoplay = true;
    } else if (a == "--stages") {
      if (!value(v) || !ParseNumber(v, o.stages) || o.stages < 1 || o.stages > 1000) {
        return fail("--stages needs a number of stages, 1 to 1000");
      }
      botOnly("--stages");
    } else if (a == "--max-retries") {
      if (!value(v) || !ParseNumber(v, o.maxRetries) || o.maxRetries < 0 || o.maxRetries > 100) {
        return fail("--max-retries needs a number, 0 to 100");
      }
      botOnly("--max-retries");
    } else if (a == "--report") {
      if (!value(v) || v.empty()) return fail("--report needs a file");
      o.report = v;
      botOnly("--report");
    } else if (a == "--test-stage") {
      int k = 0;
      if (!value(v) || !ParseNumber(v, k) || k < 0 || k > 99999) return fail("--test-stage needs a stage number, 0 to 99999");
      o.testStage = k;
    } else if (a == "--access-url") {
      if (!value(v)) return fail("--access-url needs an http or https address");
      // CheckEndpoint answers with the reason for a refusal; an empty answer lets the address
      // through.
      if (std::string why = Quillon::CheckEndpoint(v, false); !why.empty()) {
        return fail("--access-url needs an http or https address: " + why);
      }
      o.accessUrl = v;
    } else if (a == "--audio-ad-fill") {
      // Written as "not inside the range" because a NaN, which ParseNumber accepts, fails both
      // comparisons. Testing for below 0 or above 1 would let it through.
      if (!value(v) || !ParseNumber(v, o.audioAdFill) || !(o.audioAdFill >= 0 && o.audioAdFill <= 1)) {
        return fail("--audio-ad-fill needs a share from 0 to 1");
      }
    } else if (a == "--review-error") {
      if (!value(v) || !ParseNumber(v, o.reviewError) || o.reviewError < 0 || o.reviewError > 3) {
        return fail("--review-error needs an error code, 0 to 3");
      }
    } else if (a == "prefs" && i == 0) {
      // Recognised as the first argument only; after any option, "prefs" ends up as an unknown
      // option.
      o.prefsCommand = true;
    } else {
      return fail("unknown option: " + a + " (see --help)");
    }
  }
  // The combinations are tested after the loop so that the order of the options does not matter:
  // --shot-at may come before --screenshots.
  if ((o.shotEvery || !o.shotAt.empty()) && o.screenshotDir.empty()) {
    return fail(std::string(o.shotEvery ? "--shot-every" : "--shot-at") + " needs --screenshots DIR");
  }
  if (o.headless && !o.screenshotDir.empty()) {
    return fail("--screenshots draws frames and cannot go with --headless (without a display it draws offscreen)");
  }
  // Asking for the prefs help skips these checks, so "ballgate prefs --help" works without a
  // command.
  if (o.prefsCommand && !o.prefsHelp) {
    const auto& p = o.prefsArgs;
    if (p.empty()) return fail("prefs needs a command: dump, get KEY, set KEY VALUE or delete KEY (see ballgate prefs --help)");
    const std::string& cmd = p[0];
    const PrefsCommand* known = nullptr;
    for (const PrefsCommand& c : kPrefsTable) {
      if (cmd == c.name) known = &c;
    }
    if (!known) return fail("unknown prefs command: " + cmd + " (see ballgate prefs --help)");
    // The name counts as one entry: "get KEY" has 2, which is its count of 1 plus 1. A game option
    // typed after prefs is caught here as one entry too many, or above as an unknown command.
    if (p.size() != known->count + 1) {
      return fail(std::string("prefs ") + known->name + (known->count == 0 ? " takes nothing more" : std::string(" needs ") + known->args) +
                  " (see ballgate prefs --help)");
    }
    if (o.prefsText && cmd != "set") return fail("--text goes with prefs set (see ballgate prefs --help)");
  }
  return r;
}

// Empty when the options fit. The caller passes `botPlays`, since the arguments alone do not
// settle it.
std::string BotOptionsError(const Options& o, bool botPlays) {
  if (botPlays || o.botOnlyOption.empty()) return {};
  return o.botOnlyOption + " goes with --autoplay: here a person plays in a window";
}

namespace {
namespace fs = std::filesystem;

// An empty code, as in Reason({}), means the failure came from a stream, which carries no error
// code, so errno is read instead. Clear errno before opening the stream and call this before
// anything else can change it.
std::string Reason(const std::error_code& ec) { return ec ? ec.message() : std::strerror(errno); }
}  // namespace

// Finds out by really opening files, so a long run does not end with a report it cannot save. A
// missing parent folder of the report is an error, while the screenshot folder is created.
std::string OutputsError(const Options& o) {
  std::error_code ec;
  if (!o.report.empty()) {
    const fs::path& file = o.report;
    if (fs::is_directory(file, ec)) return "cannot write the report " + file.string() + ": it is a folder";
    // Has to be asked before the probe, which creates the file when it is absent.
    const bool existed = fs::exists(file, ec);
    errno = 0;
    // Appending writes nothing and keeps an earlier report until the run replaces it.
    std::ofstream probe(file, std::ios::binary | std::ios::app);
    if (!probe) return "cannot write the report " + file.string() + ": " + Reason({});
    probe.close();
    // Removes only a file the probe itself made; an earlier report stays in place with its
    // contents.
    if (!existed) fs::remove(file, ec);
  }
  if (!o.screenshotDir.empty()) {
    const fs::path& dir = o.screenshotDir;
    // A folder that already exists is no error here. One made by this call stays, even if a later
    // step fails.
    fs::create_directories(dir, ec);
    // When creation failed, the second test is not run, so `ec` still holds the reason. When the
    // path is simply something else, `ec` is clear and the text says "not a folder".
    if (ec || !fs::is_directory(dir, ec)) {
      return "cannot write screenshots into " + dir.string() + ": " + (ec ? ec.message() : std::string("not a folder"));
    }
    // A folder can exist and still refuse new files, so one is created in it and removed again.
    const fs::path probeFile = dir / ".ballgate-write-check";
    errno = 0;
    std::ofstream probe(probeFile, std::ios::binary | std::ios::trunc);
    const bool ok = static_cast<bool>(probe);
    // Taken before the close and the remove, as either may change errno.
    const std::string why = ok ? std::string() : Reason({});
    probe.close();
    fs::remove(probeFile, ec);
    if (!ok) return "cannot write screenshots into " + dir.string() + ": " + why;
  }
  return {};
}

}  // namespace app
