#include "sdk/attribution.hpp"

#include "sdk/host.hpp"
#include "sdk/json_lines.hpp"

namespace attribution {

namespace {

// The state of one run, on the stand-ins' object.
class AttributionState final : public engine::Behaviour {
 public:
  std::string userId;
  int records = 0;
  sdk::JsonLinesFile file{"attribution.jsonl"};
};

AttributionState* State() { return sdk::HostPart<AttributionState>(); }
const std::string kNone;

}  // namespace

void Attribution::SetCustomerUserId(std::string_view id) {
  if (AttributionState* s = State()) s->userId.assign(id);
}

const std::string& Attribution::customerUserId() {
  AttributionState* s = State();
  return s ? s->userId : kNone;
}

void Attribution::LogAdRevenue(const AdRevenueData& r) {
  AttributionState* s = State();
  if (!s) return;
  ++s->records;
  nlohmann::ordered_json j;
  j["time"] = sdk::UtcTimestamp();
  j["customerUserId"] = s->userId;
  j["adPlatform"] = r.adPlatform;
  j["currency"] = r.currency;
  j["revenue"] = r.revenue;
  j["adUnit"] = r.adUnit;
  j["network"] = r.network;
  j["placement"] = r.placement;
  s->file.Append(j);
}

int Attribution::adRevenueRecords() {
  AttributionState* s = State();
  return s ? s->records : 0;
}

}  // namespace attribution
