/*
 * Fills AccessSettings from JSON text or from a file in the assets directory. Both loaders copy
 * the caller's settings, let Read() change the copy and move it back only when the error text is
 * empty, so a rejected file leaves the caller's values untouched. endpointOverride is not read
 * from the file and keeps its value.
 */
#include "analytics/access_settings.hpp"

#include <tuple>

#include "engine/core/json_reader.hpp"
#include "engine/net/url.hpp"

namespace Quillon {

namespace {
void Read(const engine::json::Object& root, AccessSettings& out) {
  root.OnlyKnown({"note", "enabled", "productionEndpoint", "testEndpoint"});
  root.Text("note", std::string());
  // The fallback is the literal true, not the value the caller passed in.
  out.enabled = root.Bool("enabled", true);
  for (const auto& [key, httpsOnly, field] : {std::tuple{"productionEndpoint", true, &out.productionEndpoint},
                                              std::tuple{"testEndpoint", false, &out.testEndpoint}}) {
    std::string value = root.Text(key);
    // Runs for both endpoints even when enabled is false. A plain http address passes as
    // testEndpoint but fails as productionEndpoint.
    if (std::string why = CheckEndpoint(value, httpsOnly); !why.empty()) {
      engine::json::Fail(root.Field(key), why + ", found " + engine::json::Echo(value));
    }
    *field = std::move(value);
  }
}
}  // namespace

std::string CheckEndpoint(std::string_view url, bool httpsOnly) {
  std::string why;
  auto parsed = engine::ParseHttpUrl(url, &why);
  if (!parsed) return why;
  if (httpsOnly && parsed->scheme != "https") return "must be an https address";
  // Accessor appends its path to the end of the endpoint, so after a query or fragment that path
  // would no longer be part of the URL's path.
  if (url.find_first_of("?#") != std::string_view::npos) return "must not carry a query or fragment";
  return {};
}

std::string ParseAccessSettings(std::string_view text, std::string_view fileName, AccessSettings& out) {
  AccessSettings result = out;
  std::string error = engine::json::Load(text, fileName, [&](const engine::json::Object& root) { Read(root, result); });
  if (error.empty()) out = std::move(result);
  return error;
}

std::string LoadAccessSettings(const std::filesystem::path& assetsDir, AccessSettings& out) {
  AccessSettings result = out;
  std::string error = engine::json::LoadFile(assetsDir / kAccessSettingsFile,
                                             [&](const engine::json::Object& root) { Read(root, result); });
  if (error.empty()) out = std::move(result);
  return error;
}

}  // namespace Quillon
