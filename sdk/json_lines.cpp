#include "sdk/json_lines.hpp"

#include <fstream>

#include "engine/core/date_time.hpp"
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

// The wall clock, so tests that fix it get exact stamps.
std::string UtcTimestamp() { return engine::DateTime::UtcNow().Iso8601(); }

}  // namespace sdk
