#pragma once
// Checking addresses given from outside (settings files, the command line).
#include <optional>
#include <string>
#include <string_view>

namespace engine {

struct HttpUrl {
  std::string scheme;  // "http" or "https"
  std::string host;
  int port = 0;        // the scheme's default when the address names none
  std::string path;    // "/" at least
};

// An absolute http or https address with a host, or nothing, with the reason in `why`.
std::optional<HttpUrl> ParseHttpUrl(std::string_view text, std::string* why = nullptr);

}  // namespace engine
