/*
 * Checks an address by letting libcurl parse it, then copies out scheme, host, port and path. Each
 * refusal goes through one lambda, which stores the reason if the caller asked for it. A query or
 * fragment does not make an address fail, but is not part of the result.
 */
#include "engine/net/url.hpp"

#include <curl/curl.h>

#include <memory>

namespace engine {

namespace {
struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

// Empty when the part is absent or cannot be read. libcurl allocates the text, so it is copied and
// then freed.
std::string Part(CURLU* u, CURLUPart part, unsigned flags = 0) {
  char* value = nullptr;
  if (curl_url_get(u, part, &value, flags) != CURLUE_OK || !value) return {};
  std::string out(value);
  curl_free(value);
  return out;
}
}  // namespace

std::optional<HttpUrl> ParseHttpUrl(std::string_view text, std::string* why) {
  auto fail = [&](std::string reason) -> std::optional<HttpUrl> {
    if (why) *why = std::move(reason);
    return std::nullopt;
  };
  std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
  if (!u) return fail("out of memory");
  const std::string owned(text);
  if (owned.find_first_of(" \t\r\n") != std::string::npos) return fail("an address has no spaces or line breaks");
  if (owned.find("://") == std::string::npos) return fail("not an absolute address (http://HOST... or https://HOST...)");
  if (const CURLUcode rc = curl_url_set(u.get(), CURLUPART_URL, owned.c_str(), 0); rc != CURLUE_OK) {
    return fail(std::string("not a valid address (") + curl_url_strerror(rc) + ")");
  }
  HttpUrl out;
  out.scheme = Part(u.get(), CURLUPART_SCHEME);
  if (out.scheme != "http" && out.scheme != "https") return fail("only http and https addresses are allowed");
  out.host = Part(u.get(), CURLUPART_HOST);
  if (out.host.empty()) return fail("the address names no host");
  // The flag fills in the scheme's own port: 443 for https when none is written.
  out.port = std::atoi(Part(u.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT).c_str());
  out.path = Part(u.get(), CURLUPART_PATH);
  if (out.path.empty()) out.path.push_back('/');  // not = "/": GCC 12 warns falsely (-Wrestrict) there
  return out;
}

}  // namespace engine
