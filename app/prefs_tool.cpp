/*
 * Carries out one dump, get, set or delete on the saved progress file. A value to set is checked
 * and given its type before the store is opened, then the store is opened for reading or editing,
 * and an edit is waited for until it is written. The exit code is 0 for success, 1 for a store or
 * key problem and 2 for a refused value. The command and its operands are taken from prefsArgs
 * without a count check, so the caller must have made sure they are there.
 */
#include "app/prefs_tool.hpp"

#include <charconv>
#include <ostream>

#include "engine/core/application.hpp"
#include "engine/core/json_reader.hpp"
#include "engine/core/prefs.hpp"

namespace app {

namespace {

// The keys the game reads, by kind: a value of the other kind would read as the default.
constexpr std::string_view kIntKeys[] = {
    "TotalGem", "ClearZero",  "GameStageNum",          "StartBallCount", "CastleNum",   "IsAudio",
    "IsHaptic", "UpradeCost", "PREF_TRACKING_ENABLED", "PREF_REFERRER",  "OwedStageGem"};
// Values for these keys skip the number test, so 123 is stored as text here. A key in neither list
// takes its kind from the value.
constexpr std::string_view kTextKeys[] = {"retentionStamp", "PREF_LAST_ACCESS_DATE", "PREF_IDCU"};

template <std::size_t N>
bool Among(const std::string_view (&keys)[N], std::string_view key) {
  for (std::string_view k : keys) {
    if (k == key) return true;
  }
  return false;
}

// Escaping line feeds keeps a dumped entry on one line; escaping quotes and backslashes keeps the
// end of the text unambiguous.
std::string Quote(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      default: out += c;
    }
  }
  return out + "\"";
}

// Quotes mark the kind: 5 is an integer, "5" a text.
std::string Format(const engine::PrefValue& v) {
  if (const auto* i = std::get_if<std::int32_t>(&v)) return std::to_string(*i);
  return Quote(std::get<std::string>(v));
}

// None means the value does not look like a number and may be a text; Bad means it starts like one
// but cannot be held.
enum class Number { None, Int, Bad };
// A value that starts like a number must be a whole one the game can hold in 32 bits.
Number AsInt(const std::string& s, std::int32_t& out) {
  const char* b = s.data();
  const char* e = s.data() + s.size();
  const char* digits = b + (b != e && (*b == '+' || *b == '-') ? 1 : 0);
  const bool numberLike = b != e && ((*b >= '0' && *b <= '9') || *b == '+' || *b == '-' || *b == '.');
  if (!numberLike) return Number::None;
  // Stops a lone sign, ".5" and "+-5"; the last would otherwise pass as -5 once the plus is
  // skipped.
  if (digits == e || *digits < '0' || *digits > '9') return Number::Bad;
  // from_chars takes a minus but not a plus.
  auto [p, ec] = std::from_chars(*b == '+' ? digits : b, e, out);
  // Reaching the end matters as much as the error code: "12a" parses as 12 but stops early, so it
  // is Bad. 3000000000 is Bad because it is out of range.
  return ec == std::errc() && p == e ? Number::Int : Number::Bad;
}

// Why `value` cannot be stored under `key` as the game reads it, or empty.
std::string Refusal(const Options& o, const std::string& key, const std::string& value, engine::PrefValue& stored) {
  const bool intKey = Among(kIntKeys, key), textKey = Among(kTextKeys, key);
  std::int32_t n = 0;
  // The text option skips the parse, but an integer key is still refused further down, so the
  // option cannot put a text there.
  const Number number = o.prefsText || textKey ? Number::None : AsInt(value, n);
  if (number == Number::Bad) {
    return engine::json::Echo(value) + " is not an integer the game can read (whole, within 32 bits)" +
           (intKey ? "" : "; --text stores it as a text");
  }
  if (number == Number::Int) {
    stored = n;
    return {};
  }
  if (intKey) return key + " holds an integer; the game cannot read " + engine::json::Echo(value) + " there";
  stored = value;
  return {};
}

}  // namespace

int RunPrefsTool(const Options& o, std::ostream& out, std::ostream& err) {
  const std::filesystem::path dir = o.dataDir.empty() ? engine::Application::defaultDataPath() : o.dataDir;
  const std::filesystem::path file = dir / "prefs.db";
  const auto& a = o.prefsArgs;
  const std::string& cmd = a[0];
  const bool reads = cmd == "dump" || cmd == "get";

  engine::PrefValue value;
  // Done before the store is opened, so a refused value leaves the file untouched.
  if (cmd == "set") {
    if (std::string why = Refusal(o, a[1], a[2], value); !why.empty()) {
      err << "ballgate: " << why << "\n";
      return 2;
    }
  }
  engine::PrefsOptions options;
  options.access = reads ? engine::PrefsAccess::Read : engine::PrefsAccess::Edit;
  engine::PrefsStore store;
  store.Open(file, options);
  if (!store.persistent()) {
    err << "ballgate: " << store.openProblem() << "\n";
    return 1;
  }
  if (cmd == "dump") {
    for (const auto& [k, v] : store.entries()) out << k << "=" << Format(v) << "\n";
    for (const std::string& bad : store.badValues()) err << "ballgate: cannot read " << bad << "\n";
    // Readable entries are still printed when others are not, but the exit code reports the loss.
    return store.badValues().empty() ? 0 : 1;
  }
  if (cmd == "get") {
    if (auto v = store.Get(a[1])) {
      out << Format(*v) << "\n";
      return 0;
    }
    for (const std::string& bad : store.badValues()) {
      // Tells a key with an unreadable value from an absent one by the start of the message. This
      // relies on badValues() wording its lines as the echoed key followed by " holds ".
      if (bad.rfind(engine::json::Echo(a[1]) + " holds ", 0) == 0) {
        err << "ballgate: cannot read " << bad << "\n";
        return 1;
      }
    }
    err << "ballgate: no such key: " << a[1] << "\n";
    return 1;
  }
  if (cmd == "set") {
    // Refusal has already chosen the kind, so the variant alone decides which setter runs.
    if (const auto* i = std::get_if<std::int32_t>(&value)) {
      store.SetInt(a[1], *i);
    } else {
      store.SetString(a[1], std::get<std::string>(value));
    }
  } else if (cmd == "delete") {
    store.DeleteKey(a[1]);
  }
  store.Save();
  // The process ends soon after this returns, so the write has to finish first and its failure has
  // to reach the exit code.
  if (!store.WaitForWrites()) {
    err << "ballgate: " << store.SaveProblem() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace app
