#include "app/cli.hpp"

#include <charconv>

namespace app {

namespace {
template <class T>
bool ParseNumber(const std::string& s, T& out) {
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}
}  // namespace

std::string HelpText() {
  return R"(Ballgate: roll balls through the gates, fire them at the castle.

Usage:
  ballgate [options]
  ballgate prefs [--data-dir DIR] dump | get KEY | set [--text] KEY VALUE | delete KEY

Options:
  --headless        run without a window (no drawing; everything else runs)
  --frames N        stop after N frames
  --seed N          seed of the random stream (default: the clock)
  --data-dir DIR    folder of the saved progress (prefs.db) and the log (ballgate.log);
                    default: the user's data folder
  --help            show this text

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
    } else if (a == "--frames") {
      std::int64_t n = 0;
      if (!value(v) || !ParseNumber(v, n) || n < 0) return fail("--frames needs a number of frames (0 or more)");
      o.frames = n;
    } else if (a == "--seed") {
      std::uint64_t n = 0;
      if (!value(v) || !ParseNumber(v, n)) return fail("--seed needs a non-negative integer");
      o.seed = n;
    } else if (a == "--data-dir") {
      if (!value(v) || v.empty()) return fail("--data-dir needs a folder");
      o.dataDir = v;
    } else if (a == "prefs" && i == 0) {
      o.prefsCommand = true;
    } else {
      return fail("unknown option: " + a + " (see --help)");
    }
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
