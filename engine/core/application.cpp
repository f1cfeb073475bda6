/*
 * Answers game code's questions about the platform, the app's identity, its folders and its links.
 * Hooks and overrides sit in one shared state: a forced platform, an advertising id provider and a
 * link opener, each with a fallback while unset. Quitting, focus and the data folder are passed to
 * the current Engine, and the calls also work when there is none.
 */
#include "engine/core/application.hpp"

#include <SDL2/SDL_filesystem.h>
#include <SDL2/SDL_locale.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>

#include "engine/core/digest.hpp"
#include "engine/core/engine.hpp"

#ifndef BALLGATE_APP_ID
// Used only when the build defines no id of its own.
#define BALLGATE_APP_ID "com.ballgate.game"
#endif
#ifndef BALLGATE_VERSION
#define BALLGATE_VERSION "0.0.0"
#endif

namespace engine {

namespace {
struct AppState {
  std::optional<RuntimePlatform> forced;
  Application::AdvertisingIdProvider adProvider;
  Application::UrlOpener opener;
  std::string lastUrl;
};
AppState& State() {
  // Built on first use, so a hook can be set even while other statics are being initialised.
  static AppState s;
  return s;
}

std::string MachineId() {
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    std::ifstream in(path);
    std::string id;
    // The first file with a non-empty first line wins; a missing or empty one falls through to the
    // next.
    if (in && std::getline(in, id) && !id.empty()) return id;
  }
  char host[256] = {};
  // One byte less than the zeroed buffer, so the name ends in a zero even if cut short.
  gethostname(host, sizeof host - 1);
  return std::string("host:") + host;
}
}  // namespace

RuntimePlatform Application::platform() {
  // A forced platform wins over the compiled one, and isMobilePlatform follows it too.
  if (State().forced) return *State().forced;
#if defined(_WIN32)
  return RuntimePlatform::WindowsPlayer;
#elif defined(__APPLE__)
  return RuntimePlatform::OSXPlayer;
#else
  return RuntimePlatform::LinuxPlayer;
#endif
}

bool Application::isMobilePlatform() {
  RuntimePlatform p = platform();
  return p == RuntimePlatform::Android || p == RuntimePlatform::IPhonePlayer;
}

void Application::ForcePlatform(std::optional<RuntimePlatform> p) { State().forced = p; }

std::string Application::identifier() { return BALLGATE_APP_ID; }
std::string Application::version() { return BALLGATE_VERSION; }

// Worked out on the first call and kept for the run. The app identifier is part of the hash, so
// another app id gives another value on the same machine.
std::string Application::deviceUniqueIdentifier() {
  // A hash, so the raw machine id never leaves the machine; 32 hex characters like a phone's.
  static const std::string id = Sha256Hex(MachineId() + "|" + identifier()).substr(0, 32);
  return id;
}

bool Application::RequestAdvertisingIdentifierAsync(AdvertisingIdCallback callback) {
  if (State().adProvider) return State().adProvider(std::move(callback));
  // The callback is dropped uncalled; false tells the caller not to wait for it.
  return false;  // desktop: no advertising identifier
}

void Application::SetAdvertisingIdentifierProvider(AdvertisingIdProvider provider) {
  State().adProvider = std::move(provider);
}

bool Application::IsWebLink(std::string_view url) {
  auto startsWith = [&](std::string_view scheme) {
    if (url.size() <= scheme.size()) return false;  // a host must follow
    for (std::size_t i = 0; i < scheme.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
    }
    return true;
  };
  if (!startsWith("http://") && !startsWith("https://")) return false;
  // Spaces, control characters and DEL are refused anywhere in the link; bytes from 0x80 up, as in
  // UTF-8, pass.
  return std::none_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; });
}

void Application::OpenURL(const std::string& url) {
  if (!IsWebLink(url)) {
    // Shown as printable text, so a link cannot forge log lines.
    std::string shown = url.substr(0, 200);
    std::replace_if(shown.begin(), shown.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }, '?');
    Log::Warning("Refused to open a link that is not http or https: " + shown);
    return;
  }
  // Stored before the opener runs, so the opener already sees it as the last link. A refused link
  // leaves the earlier one in place.
  State().lastUrl = url;
  if (State().opener) {
    State().opener(url);
  } else {
    Log::Info("Open URL: " + url);
  }
}

void Application::SetUrlOpener(UrlOpener opener) { State().opener = std::move(opener); }
const std::string& Application::lastOpenedURL() { return State().lastUrl; }

std::string Application::regionCode() {
  std::string region;
  if (SDL_Locale* locales = SDL_GetPreferredLocales()) {
    // SDL ends the list with an entry whose language is null, and a country may be missing too;
    // either leaves the region empty.
    if (locales[0].language && locales[0].country) region = locales[0].country;
    SDL_free(locales);
  }
  return region;
}

std::filesystem::path Application::defaultDataPath() {
  if (char* p = SDL_GetPrefPath("", "ballgate")) {
    // Copies the text, so SDL's string can be freed before returning.
    std::filesystem::path path(p);
    SDL_free(p);
    return path;
  }
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home ? home : ".") / ".local/share/ballgate";
}

std::filesystem::path Application::persistentDataPath() {
  Engine* e = Engine::Current();
  // Without an engine the path is empty, so callers should check before appending to it.
  return e ? e->dataDir() : std::filesystem::path();
}

void Application::Quit() {
  if (Engine* e = Engine::Current()) e->RequestQuit();
}

bool Application::isFocused() {
  Engine* e = Engine::Current();
  // Without an engine the app counts as focused.
  return e ? e->isFocused() : true;
}

// Asks the C library to hand free heap memory back to the system; live objects are not touched.
void Application::CollectGarbage() { malloc_trim(0); }

}  // namespace engine
