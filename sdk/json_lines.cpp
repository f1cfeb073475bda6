#include "sdk/json_lines.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>

#include "engine/core/engine.hpp"

namespace sdk {

std::filesystem::path JsonLinesFile::path() const {
  engine::Engine* engine = engine::Engine::Current();
  if (!engine || engine->dataDir().empty()) return {};
  return engine->dataDir() / fileName_;
}

bool JsonLinesFile::Append(const nlohmann::ordered_json& record) {
  const std::filesystem::path file = path();
  if (file.empty()) return false;
  std::error_code ec;
  if (std::filesystem::file_size(file, ec) >= limit_ && !ec) {
    std::filesystem::rename(file, std::filesystem::path(file).concat(".1"), ec);
  }
  std::ofstream out(file, std::ios::binary | std::ios::app);
  if (out) out << record.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
  out.flush();
  if (!out) {
    if (!warned_) engine::Log::Warning("Cannot write " + file.string());
    warned_ = true;
    return false;
  }
  return true;
}

std::string UtcTimestamp() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
  return buf;
}

}  // namespace sdk
