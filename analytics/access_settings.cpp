#include "analytics/access_settings.hpp"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/net/url.hpp"

namespace Quillon {

namespace {
constexpr std::size_t kMaxSettingsBytes = 64 * 1024;
}  // namespace

std::string CheckEndpoint(std::string_view url, bool httpsOnly) {
  std::string why;
  auto parsed = engine::ParseHttpUrl(url, &why);
  if (!parsed) return why;
  if (httpsOnly && parsed->scheme != "https") return "must be an https address";
  if (url.find_first_of("?#") != std::string_view::npos) return "must not carry a query or fragment";
  return {};
}

std::string ParseAccessSettings(std::string_view text, std::string_view fileName, AccessSettings& out) {
  const std::string file(fileName);
  if (text.size() > kMaxSettingsBytes) return file + ": larger than " + std::to_string(kMaxSettingsBytes) + " bytes";
  nlohmann::ordered_json root;
  try {
    root = nlohmann::ordered_json::parse(text);
  } catch (const std::exception& e) {
    return file + ": not valid JSON (" + e.what() + ")";
  }
  if (!root.is_object()) return file + ": must be an object";
  AccessSettings result = out;
  for (auto it = root.begin(); it != root.end(); ++it) {
    const std::string& key = it.key();
    const bool production = key == "productionEndpoint";
    if (!production && key != "testEndpoint" && key != "note") return file + ": " + key + ": unknown field";
    if (!it->is_string()) return file + ": " + key + ": must be a string";
    if (key == "note") continue;
    const std::string value = it->get<std::string>();
    if (std::string why = CheckEndpoint(value, production); !why.empty()) return file + ": " + key + ": " + why;
    (production ? result.productionEndpoint : result.testEndpoint) = value;
  }
  for (const char* required : {"productionEndpoint", "testEndpoint"}) {
    if (!root.contains(required)) return file + ": " + required + ": missing";
  }
  out = std::move(result);
  return {};
}

std::string LoadAccessSettings(const std::filesystem::path& assetsDir, AccessSettings& out) {
  const std::filesystem::path file = assetsDir / kAccessSettingsFile;
  std::error_code ec;
  if (std::filesystem::is_directory(file, ec)) return file.string() + ": is a folder, not a settings file";
  std::ifstream in(file, std::ios::binary);
  if (!in) return file.string() + ": cannot be read";
  std::ostringstream text;
  text << in.rdbuf();
  return ParseAccessSettings(text.str(), file.string(), out);
}

}  // namespace Quillon
