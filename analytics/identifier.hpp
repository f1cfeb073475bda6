#pragma once
// The custom user id (minted once per installation), the device and advertising ids, and the
// tracking permission.
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/function.hpp"

namespace Quillon {

class Identifier : public std::enable_shared_from_this<Identifier> {
 public:
  using ReadyCallback = engine::Function<void(), 16>;
  static constexpr const char* Idcu = "PREF_IDCU";
  static constexpr const char* trackingEnabled = "PREF_TRACKING_ENABLED";

  // Made through std::make_shared: the advertising-id answer keeps its object alive.
  explicit Identifier(ReadyCallback onReady) : onIdentifierReady(std::move(onReady)) {}

  // Asks the platform for the advertising id; a platform that cannot serve one answers at once
  // with an empty id and tracking off.
  void initialize();
  std::string CustomUser() const;
  static std::string ForVendor();
  const std::string& ForAdvertising() const { return forAdvertising; }
  bool IsIdentifierReady() const { return isIdentifierReady; }
  bool TrackingEnabled() const;
  void TrackingEnabled(bool enabled);
  static std::string HashMd5(std::string_view strToEncrypt);
  void RequestAdvertisingIDCallback(std::string advertisingId, bool trackingEnabled, std::string errorMsg);

  // 32 lowercase hexadecimal characters.
  static bool IsCustomUserId(std::string_view id);

  bool isIdentifierReady = false;
  ReadyCallback onIdentifierReady;
  std::string forAdvertising;
};

}  // namespace Quillon
