#include "app/prefs_tool.hpp"

#include <charconv>
#include <ostream>

#include "engine/core/application.hpp"
#include "engine/core/prefs.hpp"

namespace app {

namespace {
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

std::string Format(const engine::PrefValue& v) {
  if (const auto* i = std::get_if<std::int32_t>(&v)) return std::to_string(*i);
  return Quote(std::get<std::string>(v));
}

bool AsInt(const std::string& s, std::int32_t& out) {
  if (s.empty()) return false;
  const char* b = s.data();
  if (*b == '+') ++b;
  auto [p, ec] = std::from_chars(b, s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}
}  // namespace

int RunPrefsTool(const Options& o, std::ostream& out, std::ostream& err) {
  std::filesystem::path dir = o.dataDir.empty() ? engine::Application::defaultDataPath() : o.dataDir;
  engine::PrefsStore store;
  store.Open(dir / "prefs.db");
  if (!store.persistent()) {
    err << "ballgate: cannot open " << (dir / "prefs.db").string() << "\n";
    return 1;
  }
  const auto& a = o.prefsArgs;
  const std::string& cmd = a[0];
  if (cmd == "dump") {
    for (const auto& [k, v] : store.entries()) out << k << "=" << Format(v) << "\n";
    return 0;
  }
  if (cmd == "get") {
    auto v = store.Get(a[1]);
    if (!v) {
      err << "ballgate: no such key: " << a[1] << "\n";
      return 1;
    }
    out << Format(*v) << "\n";
    return 0;
  }
  if (cmd == "set") {
    std::int32_t n = 0;
    if (!o.prefsText && AsInt(a[2], n)) {
      store.SetInt(a[1], n);
    } else {
      store.SetString(a[1], a[2]);
    }
  } else if (cmd == "delete") {
    store.DeleteKey(a[1]);
  }
  if (!store.Save()) {
    err << "ballgate: cannot save " << (dir / "prefs.db").string() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace app
