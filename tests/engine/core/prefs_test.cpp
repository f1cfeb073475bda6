// The preferences store on real SQLite files in a temporary folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sqlite3.h>

#include <fstream>

#include "engine/core/engine.hpp"
#include "tests/support/temp_dir.hpp"

using namespace engine;

namespace {
std::vector<std::filesystem::path> SetAsideFiles(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> out;
  for (auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.path().filename().string().rfind("prefs.db.broken-", 0) == 0) out.push_back(e.path());
  }
  return out;
}
void Sql(const std::filesystem::path& p, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(p.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}
}  // namespace

TEST(PrefsTest, SavedValuesSurviveAReopenAndUnsavedOnesDoNot) {
  TempDir dir;
  {
    PrefsStore s;
    s.Open(dir.path() / "prefs.db");
    EXPECT_TRUE(s.persistent());
    EXPECT_EQ(s.GetInt("TotalGem", 0), 0) << "a missing key reads its default";
    s.SetInt("TotalGem", 120);
    s.SetString("retentionStamp", "2026-12-22");
    EXPECT_EQ(s.GetInt("TotalGem"), 120) << "reads see pending writes";
    ASSERT_TRUE(s.Save());
    s.SetInt("TotalGem", 999);  // never saved
    s.SetInt("Lost", 1);
  }
  PrefsStore s;
  s.Open(dir.path() / "prefs.db");
  EXPECT_EQ(s.GetInt("TotalGem"), 120);
  EXPECT_EQ(s.GetString("retentionStamp"), "2026-12-22");
  EXPECT_FALSE(s.HasKey("Lost"));
  // Types are kept apart: a text read as an integer gives the default.
  EXPECT_EQ(s.GetInt("retentionStamp", -1), -1);
  s.DeleteKey("TotalGem");
  ASSERT_TRUE(s.Save());
  PrefsStore again;
  again.Open(dir.path() / "prefs.db");
  EXPECT_FALSE(again.HasKey("TotalGem"));
  EXPECT_TRUE(again.HasKey("retentionStamp"));
}

TEST(PrefsTest, BrokenStoresAreSetAsideAndPlayStartsFromDefaults) {
  struct Case {
    const char* what;
    void (*make)(const std::filesystem::path&);
  };
  const Case cases[] = {
      {"garbage", [](const std::filesystem::path& p) { std::ofstream(p) << "this is not a database at all........"; }},
      {"truncated",
       [](const std::filesystem::path& p) {
         {
           PrefsStore s;
           s.Open(p);
           for (int i = 0; i < 200; ++i) s.SetString("key" + std::to_string(i), std::string(100, 'x'));
           s.Save();
         }
         std::filesystem::resize_file(p, 1500);
       }},
      {"another schema", [](const std::filesystem::path& p) { Sql(p, "CREATE TABLE other(x); INSERT INTO other VALUES (1);"); }},
      {"a future version",
       [](const std::filesystem::path& p) {
         {
           PrefsStore s;
           s.Open(p);
         }
         Sql(p, "PRAGMA user_version=7;");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    auto file = dir.path() / "prefs.db";
    c.make(file);
    Log::Capture cap;
    PrefsStore s;
    s.Open(file);
    EXPECT_TRUE(s.persistent());
    EXPECT_EQ(s.GetInt("TotalGem", 5), 5);
    auto aside = SetAsideFiles(dir.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(cap.Contains(LogLevel::Error, file.string()));
    EXPECT_TRUE(cap.Contains(LogLevel::Error, aside[0].string()));
    // The fresh store works.
    s.SetInt("TotalGem", 3);
    EXPECT_TRUE(s.Save());
    PrefsStore again;
    again.Open(file);
    EXPECT_EQ(again.GetInt("TotalGem"), 3);
  }
}

TEST(PrefsTest, UnwritableFolderIsReportedOnceAndTheGameRunsInMemory) {
  // A path below a regular file cannot be created, even by root.
  TempDir dir;
  auto blocker = dir.path() / "file";
  std::ofstream(blocker) << "x";
  Log::Capture cap;
  PrefsStore s;
  s.Open(blocker / "sub" / "prefs.db");
  EXPECT_FALSE(s.persistent());
  s.SetInt("TotalGem", 10);
  EXPECT_EQ(s.GetInt("TotalGem"), 10);
  EXPECT_FALSE(s.Save());
  EXPECT_FALSE(s.Save());
  EXPECT_EQ(cap.Count(LogLevel::Error), 1u);
}

TEST(PrefsTest, EngineSavesOnPauseAndOnShutdown) {
  TempDir dir;
  {
    EngineOptions o;
    o.persistent = true;
    o.dataDir = dir.path();
    Engine e(o);
    Prefs::SetInt("IsAudio", 1);
    e.SendApplicationPause(true);
    PrefsStore peek;
    peek.Open(dir.path() / "prefs.db");
    EXPECT_EQ(peek.GetInt("IsAudio"), 1);
    Prefs::SetInt("IsHaptic", 1);
  }
  PrefsStore s;
  s.Open(dir.path() / "prefs.db");
  EXPECT_EQ(s.GetInt("IsHaptic"), 1);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "ballgate.log"));
}
