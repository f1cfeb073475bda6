#include "app/cli.hpp"

#include <charconv>
#include <cmath>

namespace app {

namespace {
template <class T>
bool ParseNumber(const std::string& s, T& out) {
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

// "540x960"
bool ParseSize(const std::string& s, int& w, int& h) {
  auto x = s.find_first_of("xX");
  return x != std::string::npos && ParseNumber(s.substr(0, x), w) && ParseNumber(s.substr(x + 1), h);
}

bool ParseSeconds(const std::string& s, double& out) { return ParseNumber(s, out) && std::isfinite(out) && out >= 0; }
}  // namespace

std::string HelpText() {
  return R"(Ballgate: roll balls through the gates, fire them at the castle.

Usage:
  ballgate [options]                 play in a window (drag sideways to turn the tube, click to
                                     fire, drag to aim); without a display the bot plays instead
  ballgate --autoplay [options]      the bot plays through injected input and reports the run
  ballgate prefs [--data-dir DIR] dump | get KEY | set [--text] KEY VALUE | delete KEY

Options:
  --autoplay        the bot plays: first touch on the track, drags that turn the best gate of
                    each group into the balls' path, a tap to fire, drags that aim at what still
                    stands, the continue button, retry after a fail; on the virtual clock, as fast
                    as the machine allows (in a visible window at the display's pace); one
                    progress line per stage on standard error, a summary on standard output
  --stages N        stages the bot plays (default 3; 1 to 1000)
  --max-retries N   retries of a failed stage before the bot gives up (default 3; 0 to 100)
  --report FILE     write the run report (JSON) to FILE
  --test-stage K    play stage number K (0 is the first) instead of the saved progress
  --headless        run without a window (no drawing; everything else runs); also
                    what happens, with a notice, on a machine without a display
  --frames N        stop after N frames (without a display and without --autoplay: run the
                    untouched scene for N frames)
  --seed N          seed of the random stream (default: the clock)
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
  --shot-at S       one frame at S seconds of game time
  --help            show this text

Exit status: 0 when the run did what was asked (the bot cleared every stage), 1 when it could
not (a stage failed past its retries, the bot got stuck, a file could not be written), 2 for a
bad command line.

Preferences:
  dump              one KEY=VALUE line per stored key, sorted; text values in double quotes
  get KEY           the stored value of KEY (exit 1 when absent)
  set KEY VALUE     store VALUE: an integer when it is one, text otherwise (--text forces text)
  delete KEY        remove KEY
)";
}

ParseResult Parse(int argc, const char* const* argv) {
  ParseResult r;
  Options& o = r.options;
  std::vector<std::string> args(argv + 1, argv + argc);
  auto fail = [&](std::string msg) {
    r.error = std::move(msg);
    return r;
  };
  bool stagesGiven = false, retriesGiven = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    std::string v;
    if (o.prefsCommand) {
      if (a == "--data-dir") {
        if (!value(v)) return fail("--data-dir needs a folder");
        o.dataDir = v;
      } else if (a == "--text") {
        o.prefsText = true;
      } else {
        o.prefsArgs.push_back(a);
      }
      continue;
    }
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--headless") {
      o.headless = true;
    } else if (a == "--verbose") {
      o.verbose = true;
    } else if (a == "--frames") {
      std::int64_t n = 0;
      if (!value(v) || !ParseNumber(v, n) || n < 0) return fail("--frames needs a number of frames (0 or more)");
      o.frames = n;
    } else if (a == "--seed") {
      std::uint64_t n = 0;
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
      o.shotAt = s;
    } else if (a == "--autoplay") {
      o.autoplay = true;
    } else if (a == "--stages") {
      if (!value(v) || !ParseNumber(v, o.stages) || o.stages < 1 || o.stages > 1000) {
        return fail("--stages needs a number of stages, 1 to 1000");
      }
      stagesGiven = true;
    } else if (a == "--max-retries") {
      if (!value(v) || !ParseNumber(v, o.maxRetries) || o.maxRetries < 0 || o.maxRetries > 100) {
        return fail("--max-retries needs a number, 0 to 100");
      }
      retriesGiven = true;
    } else if (a == "--report") {
      if (!value(v) || v.empty()) return fail("--report needs a file");
      o.report = v;
    } else if (a == "--test-stage") {
      int k = 0;
      if (!value(v) || !ParseNumber(v, k) || k < 0 || k > 99999) return fail("--test-stage needs a stage number, 0 to 99999");
      o.testStage = k;
    } else if (a == "prefs" && i == 0) {
      o.prefsCommand = true;
    } else {
      return fail("unknown option: " + a + " (see --help)");
    }
  }
  if ((o.shotEvery || o.shotAt) && o.screenshotDir.empty()) {
    return fail(std::string(o.shotEvery ? "--shot-every" : "--shot-at") + " needs --screenshots DIR");
  }
  if (o.headless && !o.screenshotDir.empty()) {
    return fail("--screenshots draws frames and cannot go with --headless (without a display it draws offscreen)");
  }
  if (!o.autoplay && (stagesGiven || retriesGiven || !o.report.empty())) {
    return fail(std::string(stagesGiven ? "--stages" : retriesGiven ? "--max-retries" : "--report") + " goes with --autoplay");
  }
  if (o.prefsCommand) {
    const auto& p = o.prefsArgs;
    if (p.empty()) return fail("prefs needs a command: dump, get KEY, set KEY VALUE or delete KEY");
    const std::string& cmd = p[0];
    std::size_t want = cmd == "dump" ? 1 : cmd == "get" || cmd == "delete" ? 2 : cmd == "set" ? 3 : 0;
    if (want == 0) return fail("unknown prefs command: " + cmd);
    if (p.size() != want) return fail("prefs " + cmd + " takes " + std::to_string(want - 1) + " argument(s)");
    if (o.prefsText && cmd != "set") return fail("--text goes with prefs set");
  }
  return r;
}

}  // namespace app
