/*
 * Keeps the player's id and a record count in a behaviour obtained through sdk::HostPart, and
 * turns each ad-revenue record into one JSON line for the file. Each public method fetches that
 * state anew and copes with null: input is dropped, and the getters answer with an empty id or
 * zero.
 */
#include "sdk/attribution.hpp"

#include "engine/core/json_writer.hpp"
#include "sdk/host.hpp"
#include "sdk/json_lines.hpp"

namespace attribution {

namespace {

// The state of one run, on the stand-ins' object.
class AttributionState final : public engine::Behaviour {
 public:
  AttributionState() { line.Reserve(512); }
  std::string userId;
  int records = 0;
  engine::JsonWriter line;  // the record being written, reused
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
  char stamp[sdk::kStampSize];
  s->line.Clear();
  // The id is the one held at this moment: records logged before SetCustomerUserId carry an empty
  // one.
  s->line.Add("time", std::string_view(stamp, sdk::UtcTimestamp(stamp, sizeof stamp)))
      .Add("customerUserId", s->userId)
      .Add("adPlatform", r.adPlatform)
      .Add("currency", r.currency)
      .Add("revenue", r.revenue)
      .Add("adUnit", r.adUnit)
      .Add("network", r.network)
      .Add("placement", r.placement);
  s->file.Append(s->line.view());
}

bool Attribution::WaitFileWritten(std::chrono::milliseconds timeout) {
  AttributionState* s = State();
  // Without a state there is no file to wait for, which counts as written.
  return !s || s->file.WaitWritten(timeout);
}

int Attribution::adRevenueRecords() {
  AttributionState* s = State();
  return s ? s->records : 0;
}

}  // namespace attribution
