#pragma once
// Ad unit ids made in code and added to the running engine's resources, as the asset would be.
#include <memory>
#include <string>

#include "monetization/ad_unit_id.hpp"

namespace ballgate::testing {

inline AdUnitID& AddTestAdUnits(const std::string& name, std::string is = "is-unit", std::string rv = "rv-unit",
                                std::string bn = "bn-unit") {
  auto ids = std::make_shared<AdUnitID>();
  ids->AOS_IS_AdUnitID = std::move(is);
  ids->AOS_RV_AdUnitID = std::move(rv);
  ids->AOS_BN_AdUnitID = std::move(bn);
  engine::Resources::Add(name, ids);
  return *ids;
}

}  // namespace ballgate::testing
