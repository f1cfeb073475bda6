// The attribution SDK stand-in writes one JSON line per ad-revenue record to the data folder.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/core/engine.hpp"
#include "sdk/attribution.hpp"
#include "sdk/json_lines.hpp"
#include "tests/support/temp_dir.hpp"

using attribution::AdRevenueData;
using attribution::Attribution;

namespace {

// Gives one object per line, in file order. The ordered type keeps the keys as they stand in the
// text, which the key check below relies on. A malformed line throws and so fails the test; a
// missing file gives an empty list.
std::vector<nlohmann::ordered_json> ReadLines(const std::filesystem::path& file) {
  std::vector<nlohmann::ordered_json> out;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) out.push_back(nlohmann::ordered_json::parse(line));
  return out;
}

// An engine that keeps its data in a folder of its own.
struct DataWorld {
  // Must stay above the engine: members are built in order, and Options reads the folder's path.
  // On the way out the engine goes first, while this object still exists.
  TempDir dir;
  engine::Engine engine{Options(dir)};
  static engine::EngineOptions Options(const TempDir& d) {
    engine::EngineOptions o;
    o.persistent = true;
    o.dataDir = d.path();
    return o;
  }
};

}  // namespace

TEST(AttributionTest, EveryRecordIsOneLineOfTheDataFolder) {
  DataWorld w;
  const TempDir& dir = w.dir;
  Attribution::SetCustomerUserId("0123456789abcdef0123456789abcdef");
  // The empty placement is deliberate: the key list below still expects a placement key in this
  // first record.
  Attribution::LogAdRevenue({"AppLovin", "USD", 0.0125, "is-unit", "Test Network", ""});
  Attribution::LogAdRevenue({"AppLovin", "USD", 0.002, "bn-unit", "Test Network", "menu"});
  // The wait comes before the read, so the line count does not depend on when the writing happens.
  ASSERT_TRUE(Attribution::WaitFileWritten());
  const auto lines = ReadLines(dir.path() / "attribution.jsonl");
  ASSERT_EQ(lines.size(), 2u);
  std::vector<std::string> keys;
  for (auto it = lines[0].begin(); it != lines[0].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"time", "customerUserId", "adPlatform", "currency", "revenue", "adUnit",
                                            "network", "placement"}));
  EXPECT_EQ(lines[0]["customerUserId"], "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(lines[0]["adPlatform"], "AppLovin");
  EXPECT_EQ(lines[0]["revenue"].get<double>(), 0.0125);
  EXPECT_EQ(lines[1]["placement"], "menu");
  EXPECT_EQ(lines[1]["time"].get<std::string>().back(), 'Z');
  EXPECT_EQ(Attribution::adRevenueRecords(), 2);
}

TEST(JsonLinesTest, AFileOverItsLimitIsMovedAsideAndANewOneBegun) {
  DataWorld w;
  const TempDir& dir = w.dir;
  sdk::JsonLinesFile file("events.jsonl", 100);
  // The two fields alone take at least 30 bytes a record, so twelve come to 360 or more and must
  // pass the limit of 100.
  for (int i = 0; i < 12; ++i) ASSERT_TRUE(file.Append({{"n", i}, {"padding", "0123456789"}}));
  ASSERT_TRUE(file.WaitWritten());
  const auto current = ReadLines(dir.path() / "events.jsonl");
  const auto aside = ReadLines(dir.path() / "events.jsonl.1");
  ASSERT_FALSE(current.empty());
  ASSERT_FALSE(aside.empty());
  EXPECT_EQ(current.back()["n"], 11);
  // The last number in the file moved aside and the first in the current one must be neighbours,
  // such as 7 and 8.
  EXPECT_EQ(aside.back()["n"].get<int>() + 1, current.front()["n"].get<int>()) << "no line lost at the move";
  // The 40 bytes of slack leave room for one record that carries the file past its limit.
  EXPECT_LE(std::filesystem::file_size(dir.path() / "events.jsonl"), 100u + 40u);
}

TEST(JsonLinesTest, NothingIsWrittenWithoutADataFolder) {
  engine::Engine engine;  // tests keep no data folder
  sdk::JsonLinesFile file("events.jsonl");
  EXPECT_FALSE(file.Append({{"n", 1}}));
  EXPECT_TRUE(file.path().empty());
}
