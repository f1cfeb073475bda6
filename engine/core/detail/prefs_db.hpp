#pragma once
// The SQLite file behind the preferences store: table prefs(key, kind, int_value, text_value),
// application_id 0x42474154 ("BGAT"), user_version 1, rollback journal, synchronous commits.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/prefs.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace engine::detail {

// What a step on the file came to.
struct DbStatus {
  int code = 0;          // SQLite's primary result code of the failure; 0 when it went well
  std::string message;   // why, in words
  bool damaged = false;  // corrupt, or not a store of this game: only this sets a file aside
  bool ok() const { return code == 0 && !damaged; }
};

// The changes of one Save(), in the order the keys were first changed. Entries past `count` keep
// their room, so a commit that is handed back and filled again allocates nothing.
struct PrefsCommit {
  struct Change {
    std::string key;
    enum class Kind { Deleted, Int, Text } kind = Kind::Deleted;
    std::int32_t number = 0;
    std::string text;
  };
  std::vector<Change> changes;
  std::size_t count = 0;
  bool clearAll = false;

  bool empty() const { return count == 0 && !clearAll; }
  void Clear() {
    count = 0;
    clearAll = false;
  }
  // Appends `key` (not yet in this commit) with its value; none: deleted.
  void Append(std::string_view key, const PrefValue* value);
  // Folds a later commit in: its changes win, and a clear drops everything before it.
  void Absorb(const PrefsCommit& later);
};

class PrefsDb {
 public:
  enum class OpenAs { ReadOnly, ReadWrite, Create };
  // Opens and checks the file; a new or empty file is made a store (not with ReadOnly). Null,
  // with the reason in `status`, when it cannot be used.
  static std::unique_ptr<PrefsDb> Open(const std::filesystem::path& file, OpenAs as, double lockWait, DbStatus& status);
  ~PrefsDb();
  PrefsDb(const PrefsDb&) = delete;
  PrefsDb& operator=(const PrefsDb&) = delete;

  // Every readable value into `values`; each value that cannot be read is left out and described
  // in `bad` ("\"TotalGem\" holds 1e+300 (a real number, not an integer)").
  DbStatus Load(PrefEntries& values, std::vector<std::string>& bad, std::vector<std::string>& badKeys);
  // One transaction.
  DbStatus Write(const PrefsCommit& commit);
  // A copy of the whole store at `file`, replaced only once the copy is complete and checked.
  DbStatus CopyTo(const std::filesystem::path& file);

 private:
  PrefsDb(sqlite3* db, int lockMillis) : db_(db), lockMillis_(lockMillis) {}
  DbStatus Fail(const std::string& what) const;
  DbStatus Check(bool create);
  sqlite3* db_;
  int lockMillis_;
  sqlite3_stmt* put_ = nullptr;
  sqlite3_stmt* del_ = nullptr;
};

// Renames `file` and its journal aside as "<file>.broken-<UTC time stamp>". Returns the new name,
// or empty with the reason in `error`.
std::filesystem::path SetAside(const std::filesystem::path& file, std::string& error);

// The store's companion files.
inline std::filesystem::path BackupOf(const std::filesystem::path& file) { return file.string() + ".backup"; }
inline std::filesystem::path JournalOf(const std::filesystem::path& file) { return file.string() + "-journal"; }

}  // namespace engine::detail
