#pragma once
// Our attribution SDK for the desktop: it takes the player's custom user id and ad-revenue
// records, and appends every record as one JSON line to "attribution.jsonl" in the data folder
// (time in UTC, user id, then the record's members in order), where a tester can read them. The
// file's own thread writes them (sdk/json_lines.hpp); taking a record allocates nothing.
#include <chrono>
#include <string>
#include <string_view>

namespace attribution {

struct AdRevenueData {
  std::string adPlatform;  // the mediation platform that paid
  std::string currency;
  double revenue = 0;
  std::string adUnit;
  std::string network;
  std::string placement;
};

class Attribution {
 public:
  static void SetCustomerUserId(std::string_view id);
  static const std::string& customerUserId();
  static void LogAdRevenue(const AdRevenueData& record);
  // Records taken in this run.
  static int adRevenueRecords();
  // Blocks until every record taken so far is in the file (tests, tools; never in a frame).
  static bool WaitFileWritten(std::chrono::milliseconds timeout = std::chrono::seconds(10));
};

}  // namespace attribution
