// The preferences store on real SQLite files in a temporary folder, with the file layer made to
// misbehave where a test needs a full disk, a slow disk or another program's lock.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "engine/core/alloc_counter.hpp"
#include "engine/core/engine.hpp"
#include "tests/engine/core/fault_vfs.hpp"
#include "tests/engine/core/sqlite_kit.hpp"
#include "tests/support/temp_dir.hpp"

using namespace engine;

namespace {

namespace fs = std::filesystem;

// Searching backwards from position 0 can only match at the start of the name, so this is a prefix
// test. The order of the result is whatever the folder listing gives.
std::vector<fs::path> Matching(const fs::path& dir, const std::string& prefix) {
  std::vector<fs::path> out;
  for (auto& e : fs::directory_iterator(dir)) {
    if (e.path().filename().string().rfind(prefix, 0) == 0) out.push_back(e.path());
  }
  return out;
}
// The end of the name is left open, so callers take it from the path returned and do not build it
// themselves.
std::vector<fs::path> SetAsideFiles(const fs::path& dir) { return Matching(dir, "prefs.db.broken-"); }

// The whole file as raw bytes. Tests that demand an untouched file compare these, which is
// stricter than comparing the rows in it.
std::string Bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

using Other = sqlitekit::Connection;
using sqlitekit::Rows;

// A failed ASSERT leaves only this helper; the calling test is marked as failed but goes on.
void Sql(const fs::path& p, const char* sql) { ASSERT_TRUE(sqlitekit::Exec(p, sql)) << sql; }

// The backup interval is in seconds. With the default of 60 a short test gets the copy made at its
// first save and no second one; with 0 each save may make one.
PrefsOptions Quick(double backupInterval = 60) {
  PrefsOptions o;
  o.lockWait = 0.05;  // another program's lock counts at once, not after the game's 2 s
  o.backupInterval = backupInterval;
  return o;
}

// A store holding TotalGem = 120 and a text.
void MakeStore(const fs::path& file, double backupInterval = 60) {
  // Waiting for the writer before returning means that the caller finds a finished file, and that
  // no connection of this store is left to disturb the locks and byte comparisons that follow.
  PrefsStore s;
  s.Open(file, Quick(backupInterval));
  s.SetInt("TotalGem", 120);
  s.SetString("retentionStamp", "2026-12-22");
  s.Save();
  ASSERT_TRUE(s.WaitForWrites());
}

}  // namespace

TEST(PrefsTest, SavedValuesSurviveAReopenAndUnsavedOnesDoNot) {
  TempDir dir;
  const fs::path file = dir.path() / "prefs.db";
  {
    PrefsStore s;
    s.Open(file);
    EXPECT_TRUE(s.persistent());
    EXPECT_EQ(s.GetInt("TotalGem", 0), 0) << "a missing key reads its default";
    s.SetInt("TotalGem", 120);
    s.SetString("retentionStamp", "2026-12-22");
    EXPECT_EQ(s.GetInt("TotalGem"), 120) << "reads see pending writes";
    // Save fixes what goes to the file. Values set after it are not part of it, even though
    // closing waits for the writer to finish.
    ASSERT_TRUE(s.Save());
    s.SetInt("TotalGem", 999);  // never saved
    s.SetInt("Lost", 1);
  }
  // A second store reads only what the first one left on disk, so nothing can come from the first
  // one's memory.
  PrefsStore s;
  s.Open(file);
  EXPECT_EQ(s.GetInt("TotalGem"), 120) << "closing waits for the writer";
  EXPECT_EQ(s.GetString("retentionStamp"), "2026-12-22");
  EXPECT_FALSE(s.HasKey("Lost"));
  EXPECT_EQ(s.GetInt("retentionStamp", -1), -1) << "a text read as an integer gives the default";
  s.DeleteKey("TotalGem");
  s.Save();
  ASSERT_TRUE(s.WaitForWrites());
  EXPECT_EQ(s.SaveProblem(), "");
  // The deleted key's row is gone from the file, not kept with a zero.
  EXPECT_EQ(Rows(file), (std::map<std::string, std::string>{{"retentionStamp", "2026-12-22"}}));
}

TEST(PrefsTest, SavesNeverWaitOnTheDiskAndCommitInOrderOneSnapshotEach) {
  // Declared before the store and so destroyed after it: the altered file layer is there for as
  // long as the store may write.
  faultvfs::Scope vfs;
  TempDir dir;
  const fs::path file = dir.path() / "prefs.db";
  PrefsStore s;
  s.Open(file, Quick());
  // Taken after the open, so that commits made while the store was being set up do not count.
  const long commitsBefore = faultvfs::Commits();
  faultvfs::Hold(true);  // the disk stops answering
  s.SetInt("GameStageNum", 1);
  ASSERT_TRUE(s.Save());  // returns while the writer is stuck on the disk
  s.SetInt("GameStageNum", 2);
  s.SetInt("TotalGem", 40);
  ASSERT_TRUE(s.Save());
  {
    // While the batch lives its Saves are gathered; the end of the block hands them over as one
    // snapshot. A purchase can then never be stored half done, with the gems spent and the upgrade
    // not yet recorded.
    PrefsBatch purchase(s);  // three writes with a flush each: one commit
    s.SetInt("StartBallCount", 6);
    s.Save();
    s.SetInt("TotalGem", 0);
    s.Save();
    s.SetInt("UpradeCost", 500);
    s.Save();
  }
  EXPECT_TRUE(Rows(file).empty()) << "nothing reached the file yet";
  EXPECT_EQ(s.GetInt("GameStageNum"), 2) << "play goes on reading its own values";
  faultvfs::Hold(false);
  ASSERT_TRUE(s.WaitForWrites());
  // The first two saves stay two commits although both were waiting for the disk. The copy is made
  // once, as the interval of 60 seconds allows no second one.
  EXPECT_EQ(faultvfs::Commits() - commitsBefore, 3 + 1) << "two saves, one purchase, one last good copy";
  // The last snapshot wins for each key: the 40 gems of the second save are replaced by the
  // purchase's 0, while the stage number stays at 2.
  EXPECT_EQ(Rows(file), (std::map<std::string, std::string>{
                            {"GameStageNum", "2"}, {"StartBallCount", "6"}, {"TotalGem", "0"}, {"UpradeCost", "500"}}));
}

// The game writes progress keys in play (the stage number as an ending opens): a short key's
// first write, later writes and their saves allocate nothing on the game's thread.
TEST(PrefsTest, WritingAndSavingShortKeysAllocatesNothing) {
  TempDir dir;
  PrefsStore s;
  s.Open(dir.path() / "prefs.db", Quick());
  // This key is also what the deletion further down removes, so the delete concerns a row that is
  // already in the file.
  s.SetInt("Warm", 1);  // the writer's first commit makes its own room
  ASSERT_TRUE(s.Save());
  ASSERT_TRUE(s.WaitForWrites());
  AllocationScope scope;
  // Between here and the count, keys are written for the first time, written again, replaced while
  // still unsaved and deleted, so each of these paths is covered.
  s.SetInt("GameStageNum", 1);
  ASSERT_TRUE(s.Save());
  s.SetInt("GameStageNum", 2);
  s.SetString("retentionStamp", "2024-05-01");
  s.SetString("retentionStamp", "2024-05-02");
  s.DeleteKey("Warm");
  s.SetInt("CastleNum", 3);
  ASSERT_TRUE(s.Save());
  // Checked before Rows is called, because the map it builds allocates.
  EXPECT_EQ(scope.count(), 0u);
  ASSERT_TRUE(s.WaitForWrites());
  EXPECT_EQ(Rows(dir.path() / "prefs.db"),
            (std::map<std::string, std::string>{{"CastleNum", "3"}, {"GameStageNum", "2"}, {"retentionStamp", "2024-05-02"}}));
}

TEST(PrefsTest, DamagedStoresAreSetAsideAndPlayStartsFromDefaults) {
  struct Case {
    const char* what;
    // A plain function pointer is enough, as none of the steps captures anything.
    void (*make)(const fs::path&);
  };
  const Case cases[] = {
      {"garbage", [](const fs::path& p) { std::ofstream(p) << "this is not a database at all........"; }},
      {"truncated",
       [](const fs::path& p) {
         {
           // The inner block closes the store first, which waits for its writer, so the file is
           // complete when it is cut short.
           PrefsStore s;
           s.Open(p);
           // Two hundred texts of 100 characters come to at least 20,000 bytes, so cutting the
           // file to 1500 is sure to take away stored data.
           for (int i = 0; i < 200; ++i) s.SetString("key" + std::to_string(i), std::string(100, 'x'));
           s.Save();
         }
         // With the copy still there the store would be restored from it, and this case is about
         // starting from defaults.
         fs::remove(p.string() + ".backup");
         fs::resize_file(p, 1500);
       }},
      {"another schema", [](const fs::path& p) { Sql(p, "CREATE TABLE other(x); INSERT INTO other VALUES (1);"); }},
      {"a future version",
       [](const fs::path& p) {
         {
           // Opened and closed first, so that the file is a store of the usual form and the
           // version number is the one thing wrong with it.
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
    // The default passed is 5 and not 0, so a key wrongly present with a zero would show.
    EXPECT_EQ(s.GetInt("TotalGem", 5), 5);
    auto aside = SetAsideFiles(dir.path());
    // An ASSERT, because the first entry is read below.
    ASSERT_EQ(aside.size(), 1u);
    // The message has to name both the store and the file it was moved to, so that a player's data
    // can be found again.
    EXPECT_TRUE(cap.Contains(LogLevel::Error, file.string()));
    EXPECT_TRUE(cap.Contains(LogLevel::Error, aside[0].string()));
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "starts from defaults"));
    s.SetInt("TotalGem", 3);
    s.Save();
    EXPECT_TRUE(s.WaitForWrites()) << "the fresh store works";
    EXPECT_EQ(Rows(file).at("TotalGem"), "3");
  }
}

TEST(PrefsTest, ADamagedStoreComesBackFromItsLastGoodCopy) {
  TempDir dir;
  const fs::path file = dir.path() / "prefs.db", backup = dir.path() / "prefs.db.backup";
  {
    PrefsStore s;
    // The first save makes the copy with 120 gems. The second comes well within the minute, so the
    // copy stays one save behind.
    s.Open(file, Quick(60));
    s.SetInt("TotalGem", 120);
    s.Save();
    // The copy is made by the writer, so its file can only be looked for once the writer is done.
    s.WaitForWrites();
    ASSERT_TRUE(fs::exists(backup)) << "the first successful save leaves a copy";
    s.SetInt("TotalGem", 450);
    s.SetInt("GameStageNum", 3);
    s.Save();
  }
  EXPECT_EQ(Rows(backup), (std::map<std::string, std::string>{{"TotalGem", "120"}})) << "at most one copy a minute";
  {
    PrefsStore s;
    // With no interval this save renews the copy. Just one key is set here, but the copy holds the
    // whole store, including the 450 gems saved before.
    s.Open(file, Quick(0));
    s.SetInt("CastleNum", 2);
    s.Save();
  }
  EXPECT_EQ(Rows(backup).at("TotalGem"), "450") << "a copy after each save when the interval allows";
  // Its age comes from its file time: set, so the message does not hang on how fast this runs.
  fs::last_write_time(backup, fs::file_time_type::clock::now() - std::chrono::minutes(185));

  // Truncating replaces the whole database with text, so nothing in the file itself can be
  // recovered.
  std::ofstream(file, std::ios::trunc) << "scrambled by a disk fault.....................................";
  {
    Log::Capture cap;
    PrefsStore s;
    s.Open(file);
    EXPECT_EQ(s.GetInt("TotalGem"), 450);
    EXPECT_EQ(s.GetInt("GameStageNum"), 3);
    EXPECT_EQ(s.GetInt("CastleNum"), 2);
    EXPECT_EQ(SetAsideFiles(dir.path()).size(), 1u);
    // 185 minutes are 3 hours and 5 minutes, told in whole hours. The 5 spare minutes keep the
    // answer at 3 even if the clock's steps are coarse.
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "restored its last good copy, saved 3 hours ago (" + backup.string() + ")"));
    // A restored store is worth a warning only; errors are for progress that is really lost.
    EXPECT_EQ(cap.Count(LogLevel::Error), 0u);
  }
  // Both broken: defaults, said as an error.
  std::ofstream(file, std::ios::trunc) << "scrambled again.................................................";
  std::ofstream(backup, std::ios::trunc) << "and the copy too................................................";
  Log::Capture cap;
  PrefsStore s;
  s.Open(file);
  // The default of -1 tells a missing key from a stored zero.
  EXPECT_EQ(s.GetInt("TotalGem", -1), -1);
  EXPECT_TRUE(cap.Contains(LogLevel::Error, "its last good copy " + backup.string() + " is damaged too"));
}

TEST(PrefsTest, AStoreThatIsOnlyUnavailableIsKeptAndSavedAtTheNextTry) {
  faultvfs::Scope vfs;
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> block, unblock;
    // Kept in the case, so that the other program's connection stays open between the two steps.
    std::unique_ptr<Other> other;
  };
  std::vector<Case> cases;
  cases.push_back({"a full disk", [](const fs::path&) { faultvfs::DiskFull(true); },
                   [](const fs::path&) { faultvfs::DiskFull(false); }, nullptr});
  // SQLite needs to create its rollback journal under this name before it changes the database; a
  // folder there makes the commit fail.
  cases.push_back({"a journal path taken by a folder",
                   [](const fs::path& f) { fs::create_directory(f.string() + "-journal"); },
                   [](const fs::path& f) { fs::remove(f.string() + "-journal"); }, nullptr});
  // Its steps are filled in by the loop. They refer to the case itself, whose address is settled
  // only when the vector has stopped growing.
  cases.push_back({"a reader that holds its transaction", nullptr, nullptr, nullptr});
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path file = dir.path() / "prefs.db";
    MakeStore(file);
    if (!c.block) {
      c.block = [&c](const fs::path& f) {
        c.other = std::make_unique<Other>(f);
        // BEGIN alone takes no lock. The SELECT takes a read lock that lasts as long as the
        // transaction, and the writer cannot finish a commit against it.
        ASSERT_TRUE(c.other->Exec("BEGIN; SELECT count(*) FROM prefs;"));
      };
      c.unblock = [&c](const fs::path&) { c.other.reset(); };
    }
    const std::string before = Bytes(file);
    Log::Capture cap;
    PrefsStore s;
    s.Open(file, Quick());
    ASSERT_TRUE(s.persistent());
    EXPECT_EQ(s.GetInt("TotalGem"), 120);
    c.block(file);
    // Two failing saves with different values: the second must not repeat the warning, and its 140
    // is the value to be kept.
    for (int gem : {130, 140}) {
      s.SetInt("TotalGem", gem);
      s.Save();
      EXPECT_FALSE(s.WaitForWrites());
    }
    EXPECT_EQ(Bytes(file), before) << "the file is kept as it was";
    EXPECT_TRUE(SetAsideFiles(dir.path()).empty());
    EXPECT_EQ(cap.Count(LogLevel::Warning), 1u) << "one clear warning";
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "progress is kept in memory and saved at the next try"));
    EXPECT_NE(s.SaveProblem().find(file.string()), std::string::npos) << s.SaveProblem();
    EXPECT_EQ(s.GetInt("TotalGem"), 140);
    c.unblock(file);
    // Only a new key is set after the obstacle is gone. The 140 gems must reach the file without
    // being set again.
    s.SetInt("CastleNum", 1);
    s.Save();
    EXPECT_TRUE(s.WaitForWrites());
    // The problem text describes the present state, so a successful commit clears it.
    EXPECT_EQ(s.SaveProblem(), "");
    EXPECT_EQ(Rows(file).at("TotalGem"), "140") << "what failed before went with the next commit";
    EXPECT_EQ(Rows(file).at("CastleNum"), "1");
  }
}

TEST(PrefsTest, AStoreUnreadableAtLaunchIsLeftUntouchedAndNeverOverwritten) {
  struct Case {
    const char* what;
    const char* why;
    // Blocking returns its own undo step, which can then hold whatever has to stay alive in
    // between.
    std::function<std::function<void()>(const fs::path&)> block;  // returns the unblocking step
  };
  const Case cases[] = {
      {"locked by another program", "database is locked",
       [](const fs::path& f) -> std::function<void()> {
         // Shared, because a std::function must be copyable and its closure has to own the
         // connection. The lock lasts until that closure lets go of it.
         auto other = std::make_shared<Other>(f);
         // EXCLUSIVE keeps readers out too, so the store cannot even be opened for its values,
         // unlike with the plain read transaction in the test before.
         EXPECT_TRUE(other->Exec("BEGIN EXCLUSIVE;"));
         return [other]() mutable { other.reset(); };
       }},
      {"a journal path taken by a folder", "disk I/O error",
       [](const fs::path& f) -> std::function<void()> {
         // SQLite looks for a leftover journal before it reads, so a folder under that name
         // already fails the open and not just a later commit.
         fs::create_directory(f.string() + "-journal");
         return [f] { fs::remove(f.string() + "-journal"); };
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path file = dir.path() / "prefs.db";
    MakeStore(file);
    const std::string before = Bytes(file);
    std::function<void()> unblock = c.block(file);
    Log::Capture cap;
    PrefsStore s;
    s.Open(file, Quick());
    EXPECT_FALSE(s.persistent());
    EXPECT_EQ(s.GetInt("TotalGem"), 0) << "play goes on in memory";
    EXPECT_TRUE(
        cap.Contains(LogLevel::Warning, "cannot be read now (" + std::string(c.why) + "); it is left untouched"));
    unblock();
    // The run started from defaults: writing it over the stored progress would lose that progress.
    s.SetInt("TotalGem", 10);
    // The obstacle is gone by now, yet saving stays refused for the rest of this run: the store
    // never saw the 120 gems and would replace them with 10.
    EXPECT_FALSE(s.Save());
    EXPECT_FALSE(s.WaitForWrites());
    EXPECT_NE(s.SaveProblem().find("left untouched"), std::string::npos);
    // Closing must not slip the unsaved 10 into the file either, so the bytes are compared after
    // it.
    s.Close();
    EXPECT_EQ(Bytes(file), before);
    EXPECT_TRUE(SetAsideFiles(dir.path()).empty());
    EXPECT_EQ(cap.Count(LogLevel::Warning), 1u);
    PrefsStore again;
    again.Open(file, Quick());
    EXPECT_EQ(again.GetInt("TotalGem"), 120) << "the next launch finds the progress";
  }
}

TEST(PrefsTest, AFolderThatCannotHoldTheStoreIsTriedAgainAtEachSave) {
  faultvfs::Scope vfs;
  struct Case {
    const char* what;
    // The path differs between the cases, as one of them needs folders below the blocking file.
    std::function<fs::path(const fs::path& dir)> block;  // returns the store file
    std::function<void(const fs::path& dir)> unblock;
  };
  const Case cases[] = {
      {"a full disk on the first launch",
       [](const fs::path& d) {
         faultvfs::DiskFull(true);
         return d / "prefs.db";
       },
       [](const fs::path&) { faultvfs::DiskFull(false); }},
      {"a folder below a file",
       [](const fs::path& d) {
         // A plain file stands where a folder is needed, so "sub" cannot be created. Once it is
         // removed, the store has to make both folders itself.
         std::ofstream(d / "file") << "x";
         return d / "file" / "sub" / "prefs.db";
       },
       [](const fs::path& d) { fs::remove(d / "file"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    Log::Capture cap;
    PrefsStore s;
    const fs::path file = c.block(dir.path());
    // Unlike a store that exists but cannot be read, there is no earlier progress here that a
    // later save could destroy, so the store may keep trying.
    s.Open(file, Quick());
    EXPECT_FALSE(s.persistent());
    s.SetInt("ClearZero", 10);
    for (int i = 0; i < 3; ++i) {
      s.Save();
      EXPECT_FALSE(s.WaitForWrites());
    }
    // Three failing saves give one warning between them; with the one from the open that makes
    // two.
    EXPECT_EQ(cap.Count(LogLevel::Warning), 2u) << "one for the open, one for the failing saves";
    EXPECT_TRUE(SetAsideFiles(dir.path()).empty()) << "an empty file is never set aside";
    EXPECT_EQ(s.GetInt("ClearZero"), 10);
    c.unblock(dir.path());
    s.SetInt("TotalGem", 30);
    s.Save();
    EXPECT_TRUE(s.WaitForWrites());
    // The value set before the failures is stored along with the new one.
    EXPECT_EQ(Rows(file), (std::map<std::string, std::string>{{"ClearZero", "10"}, {"TotalGem", "30"}}));
  }
}

TEST(PrefsTest, AValueTheGameCannotReadResetsOnlyItsOwnKey) {
  TempDir dir;
  const fs::path file = dir.path() / "prefs.db";
  MakeStore(file);
  // Each row gives the key, its kind (0 for an integer, 1 for a text), the integer and the text.
  // The rows are written directly because the game's own setters could not produce them.
  Sql(file,
      "INSERT INTO prefs VALUES ('GameStageNum', 0, 1099511627776, NULL);"  // 2^40
      "INSERT INTO prefs VALUES ('CastleNum', 0, 1e300, NULL);"
      "INSERT INTO prefs VALUES ('IsAudio', 0, 'on', NULL);"
      "INSERT INTO prefs VALUES ('IsHaptic', 0, NULL, NULL);"
      "INSERT INTO prefs VALUES ('UpradeCost', 0, x'0102', NULL);"
      "INSERT INTO prefs VALUES ('PREF_IDCU', 1, NULL, x'4142');"
      "INSERT INTO prefs VALUES ('retentionStamp2', 1, NULL, NULL);"
      "INSERT INTO prefs VALUES ('Odd', 7, 1, NULL);");
  // Each message tells the key, the value as found and the reason. A blob is described by its size
  // alone, so its raw bytes never get into the log.
  const std::pair<const char*, const char*> warnings[] = {
      {"GameStageNum", "\"GameStageNum\" holds 1099511627776 (outside the 32-bit range)"},
      {"CastleNum", "\"CastleNum\" holds 1e+300 (a real number, not an integer)"},
      {"IsAudio", "\"IsAudio\" holds \"on\" (a text, not an integer)"},
      {"IsHaptic", "\"IsHaptic\" holds null (null, not an integer)"},
      {"UpradeCost", "\"UpradeCost\" holds a blob of 2 bytes (a blob, not an integer)"},
      {"PREF_IDCU", "\"PREF_IDCU\" holds a blob of 2 bytes (a blob, not a text)"},
      {"retentionStamp2", "\"retentionStamp2\" holds null (null, not a text)"},
      {"Odd", "\"Odd\" holds a value of unknown kind 7"},
  };
  Log::Capture cap;
  PrefsStore s;
  s.Open(file, Quick());
  ASSERT_TRUE(s.persistent()) << "the store is not set aside for a value";
  EXPECT_TRUE(SetAsideFiles(dir.path()).empty());
  EXPECT_EQ(s.GetInt("TotalGem"), 120) << "the other keys are kept";
  EXPECT_EQ(s.GetString("retentionStamp"), "2026-12-22");
  for (const auto& [key, warning] : warnings) {
    // The key must be absent altogether, so that each caller's own default applies and not a zero
    // or an empty text.
    EXPECT_FALSE(s.HasKey(key)) << key;
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, std::string(warning) + "; the key is reset to its default")) << warning;
  }
  // Nothing was set since the open: dropping the bad rows counts as a change of its own, which
  // this save has to carry to the file.
  s.Save();
  ASSERT_TRUE(s.WaitForWrites());
  EXPECT_EQ(Rows(file), (std::map<std::string, std::string>{{"TotalGem", "120"}, {"retentionStamp", "2026-12-22"}}))
      << "the bad rows are gone with the next commit";
}

TEST(PrefsTest, ReadAccessNeverCreatesMovesOrChangesAFile) {
  TempDir dir;
  const fs::path file = dir.path() / "prefs.db";
  PrefsOptions read;
  read.access = PrefsAccess::Read;
  PrefsStore s;
  // The same store object is opened three times below: on no file, on a damaged one and on a good
  // one.
  s.Open(file, read);
  EXPECT_FALSE(s.persistent());
  EXPECT_EQ(s.openProblem(), "no preferences store at " + file.string());
  EXPECT_FALSE(fs::exists(file));

  // The temporary stream is closed at the end of the statement, so the text is on disk before the
  // store opens.
  std::ofstream(file) << "garbage that would be set aside by the game.....";
  s.Open(file, read);
  // Only the start of the message is fixed. The reason in brackets is left open, as it depends on
  // how the damage is noticed.
  EXPECT_EQ(s.openProblem().rfind(file.string() + " is damaged (", 0), 0u) << s.openProblem();
  EXPECT_EQ(Bytes(file), "garbage that would be set aside by the game.....");
  EXPECT_TRUE(SetAsideFiles(dir.path()).empty());

  // The damaged file has to go first, or MakeStore would set it aside and the folder would no
  // longer be clean.
  fs::remove(file);
  MakeStore(file);
  const std::string before = Bytes(file);
  s.Open(file, read);
  EXPECT_TRUE(s.persistent());
  EXPECT_EQ(s.GetInt("TotalGem"), 120);
  s.SetInt("TotalGem", 1);
  // The change is accepted in memory, but with read access the save is refused.
  EXPECT_FALSE(s.Save());
  s.Close();
  EXPECT_EQ(Bytes(file), before);
}

TEST(PrefsTest, EngineSavesOnPauseAndOnShutdown) {
  TempDir dir;
  {
    EngineOptions o;
    o.persistent = true;
    o.dataDir = dir.path();
    Engine e(o);
    Prefs::SetInt("IsAudio", 1);
    // The pause alone has to trigger the save, as the test never calls Save.
    e.SendApplicationPause(true);
    // The save is only handed to the writer, so the file can be read only after this wait.
    e.prefs().WaitForWrites();
    EXPECT_EQ(Rows(dir.path() / "prefs.db").at("IsAudio"), "1");
    // Set after the pause and never saved by hand, so only the engine's end, at the close of this
    // block, can bring it to the file.
    Prefs::SetInt("IsHaptic", 1);
  }
  EXPECT_EQ(Rows(dir.path() / "prefs.db").at("IsHaptic"), "1");
  EXPECT_TRUE(fs::exists(dir.path() / "ballgate.log"));
}
