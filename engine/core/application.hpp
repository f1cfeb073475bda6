#pragma once
// Application services: frame rate, platform, identifiers, URL opener, quit, pause and focus.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/function.hpp"

namespace engine {

enum class RuntimePlatform { LinuxPlayer, WindowsPlayer, OSXPlayer, Android, IPhonePlayer };

using AdvertisingIdCallback = Function<void(std::string id, bool trackingEnabled, std::string error), 64>;

class Application {
 public:
  static inline int targetFrameRate = -1;
  // Main-thread time a background scene load may take from each frame; the part under way when
  // it runs out finishes first, so a frame can exceed it by one part.
  static inline float backgroundLoadingMillis = 3.f;

  static RuntimePlatform platform();
  static bool isMobilePlatform();
  // Tests pretend to run on a phone.
  static void ForcePlatform(std::optional<RuntimePlatform> p);

  // The application identifier, a build setting (package name).
  static std::string identifier();
  static std::string version();
  // Stable per machine and application: derived from the machine id.
  static std::string deviceUniqueIdentifier();
  // Returns false when the platform cannot serve advertising identifiers (desktop);
  // otherwise the callback runs later on the main thread.
  static bool RequestAdvertisingIdentifierAsync(AdvertisingIdCallback callback);
  using AdvertisingIdProvider = Function<bool(AdvertisingIdCallback), 64>;
  static void SetAdvertisingIdentifierProvider(AdvertisingIdProvider provider);

  // Opens a URL in the platform's browser or store; the window layer installs the real opener.
  // Only http and https links are opened (see IsWebLink); others are refused with a warning.
  static void OpenURL(const std::string& url);
  // "http://" or "https://" (any case) with something after it, and no spaces or control characters.
  static bool IsWebLink(std::string_view url);
  using UrlOpener = Function<void(const std::string&), 32>;
  static void SetUrlOpener(UrlOpener opener);
  static const std::string& lastOpenedURL();

  // The region code of the preferred locale, for example "GB"; empty when unknown.
  static std::string regionCode();

  static std::filesystem::path persistentDataPath();
  // The user's data folder, used when no --data-dir is given.
  static std::filesystem::path defaultDataPath();
  static void Quit();
  static bool isFocused();
  // Asks the runtime to return freed memory to the system.
  static void CollectGarbage();
};

}  // namespace engine
