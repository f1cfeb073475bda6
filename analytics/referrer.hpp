#pragma once
// The install-referrer holder. Nothing in the game writes the network, so it is ready at once.
#include <optional>
#include <string>

#include "analytics/orbitel.hpp"
#include "engine/core/function.hpp"

namespace Quillon {

class Referrer {
 public:
  using ReadyCallback = engine::Function<void(), 16>;

  explicit Referrer(ReadyCallback onReady) : onReferrerReady(std::move(onReady)), referrer("PREF_REFERRER") {}

  void initialize() { CompleteFind(); }
  bool IsReferrerReady() const { return isReferrerReady; }
  std::optional<Quillon::Network> Network() const;
  // Storing nothing changes nothing.
  void Network(std::optional<Quillon::Network> value);
  void CompleteFind();
  bool AlreadyHasReferrer() const { return Network().has_value(); }

  bool isReferrerReady = false;
  ReadyCallback onReferrerReady;
  std::string ReferrerContent;  // not used
  const std::string referrer;   // preferences key of the referring network
};

}  // namespace Quillon
