#pragma once
// Where the daily access report goes: deployment settings read from assets/access.json and
// checked at load, so a malformed file stops the game with one error naming the file and field.
#include <filesystem>
#include <string>
#include <string_view>

namespace Quillon {

struct AccessSettings {
  // Phones report here (https only).
  std::string productionEndpoint;
  // Everywhere else (desktop, tests); the default keeps a desktop run on this machine.
  std::string testEndpoint = "http://127.0.0.1:8888";
  // A run's own endpoint for every platform (--access-url); empty: none.
  std::string endpointOverride;
  // False: no report is sent (a deployment without a server; test worlds of other subsystems).
  bool enabled = true;
};

inline constexpr const char* kAccessSettingsFile = "access.json";

// Empty on success; otherwise "FILE: FIELD: what is wrong".
std::string ParseAccessSettings(std::string_view text, std::string_view fileName, AccessSettings& out);
std::string LoadAccessSettings(const std::filesystem::path& assetsDir, AccessSettings& out);
// An endpoint is an http or https address (scheme, host, optional port and base path) without a
// query or fragment. Empty on success, else why not.
std::string CheckEndpoint(std::string_view url, bool httpsOnly);

}  // namespace Quillon
