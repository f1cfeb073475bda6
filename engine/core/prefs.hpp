#pragma once
// The preferences store: integers and texts under keys, kept in SQLite.
//
// Reads see pending writes. Save() never waits on the disk: it hands a snapshot of the keys
// changed since the last Save() to the store's writer thread, which commits the snapshots in
// order, each in one synchronous transaction, so a kill loses nothing a finished commit saved
// and a crash during one leaves the state of the commit before. Close() waits for the writer.
//
// Only real damage sets the file aside: the last good copy (a backup taken after a successful
// commit, at most about once a minute) is restored then, and defaults are used only when both
// are broken. A store that is only unavailable (locked by another program, a full disk, a
// journal path taken by a folder) is kept untouched: play goes on in memory with one warning and
// a failed commit is tried again at the next Save(). A stored value the game cannot read resets
// its own key, with a warning naming key and value.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace engine {

namespace detail {
class PrefsWriter;
struct PrefsCommit;
}  // namespace detail

using PrefValue = std::variant<std::int32_t, std::string>;
using PrefEntries = std::map<std::string, PrefValue, std::less<>>;

enum class PrefsAccess {
  Game,  // read and write; damage is set aside and repaired from the last good copy
  Read,  // read only: never creates, moves or changes a file (dump, get)
  Edit,  // read and write, created when missing, never set aside (set, delete)
};

struct PrefsOptions {
  PrefsAccess access = PrefsAccess::Game;
  // Seconds between two copies of the last good store (`<file>.backup`); 0 copies after every
  // successful commit.
  double backupInterval = 60;
  // Seconds another program's lock on the file is waited for before a step counts as failed.
  double lockWait = 2;
};

class PrefsStore {
 public:
  PrefsStore();  // in memory until Open()
  ~PrefsStore();
  PrefsStore(const PrefsStore&) = delete;
  PrefsStore& operator=(const PrefsStore&) = delete;

  // Opens the store file (in Game and Edit access creating it, and its folder, when missing).
  void Open(const std::filesystem::path& file, PrefsOptions options = {});
  // Waits for the writer, then closes the file.
  void Close();
  // The file is read and written (or, with Read access, was read).
  bool persistent() const { return mode_ == Mode::Stored; }
  const std::filesystem::path& path() const { return path_; }
  // Why the file is not in use, or the values that could not be read; empty when all is well.
  const std::string& openProblem() const { return openProblem_; }
  // Keys whose stored value could not be read (reset to their default), with what was stored.
  const std::vector<std::string>& badValues() const { return badValues_; }

  std::int32_t GetInt(std::string_view key, std::int32_t defaultValue = 0) const;
  std::string GetString(std::string_view key, std::string_view defaultValue = {}) const;
  std::optional<PrefValue> Get(std::string_view key) const;
  bool HasKey(std::string_view key) const;
  void SetInt(std::string_view key, std::int32_t value);
  void SetString(std::string_view key, std::string_view value);
  void DeleteKey(std::string_view key);
  void DeleteAll();
  bool HasPendingWrites() const { return !dirty_.empty() || clearAll_; }

  // Hands the changes since the last Save() to the writer and returns at once. False when
  // they cannot reach the file in this run (in memory only, or a store left untouched).
  bool Save();
  // Saves are gathered into one commit while a batch is open (nested batches count).
  void BeginBatch() { ++batchDepth_; }
  void EndBatch();
  // Waits until the writer has handled every Save() so far. True when all of them are stored.
  bool WaitForWrites();
  // After WaitForWrites: why progress of this run is not (all) stored; empty when it is.
  std::string SaveProblem() const;

  // Every key with its value, sorted by key.
  const PrefEntries& entries() const { return values_; }

 private:
  enum class Mode {
    Memory,    // no file: in memory by choice, or because none can be made
    Stored,    // the file is in use
    Creating,  // the file holds nothing yet and could not be made: each commit tries again
    Detached,  // the file holds progress that cannot be read now: left untouched
  };

  void OpenFile();
  void Repair(const std::string& reason);
  void Detach(const std::string& reason);
  void MarkDirty(std::string_view key);
  // The entry of `key`, made from a kept node when it is new, so a short key's first write
  // allocates nothing (the game writes progress keys in play: "GameStageNum" as an ending opens).
  PrefEntries::iterator Entry(std::string_view key);

  std::filesystem::path path_;
  PrefsOptions options_;
  Mode mode_ = Mode::Memory;
  std::string openProblem_;
  std::vector<std::string> badValues_;
  PrefEntries values_;
  // Changed or deleted since the last Save, each key once. A vector keeps its room across saves,
  // so marking a short key again allocates nothing.
  std::vector<std::string> dirty_;
  bool clearAll_ = false;
  static constexpr std::size_t kSpareNodes = 16;
  std::vector<PrefEntries::node_type> spare_;
  int batchDepth_ = 0;
  bool savedInBatch_ = false;
  // Owns the connection once the file is open, and the thread that commits.
  std::unique_ptr<detail::PrefsWriter> writer_;
};

// Gathers the saves of one operation (a purchase writing three keys) into one commit.
class PrefsBatch {
 public:
  explicit PrefsBatch(PrefsStore& store) : store_(store) { store_.BeginBatch(); }
  PrefsBatch();  // the running engine's store
  ~PrefsBatch() { store_.EndBatch(); }
  PrefsBatch(const PrefsBatch&) = delete;
  PrefsBatch& operator=(const PrefsBatch&) = delete;

 private:
  PrefsStore& store_;
};

// Static access to the running engine's store.
class Prefs {
 public:
  static std::int32_t GetInt(std::string_view key, std::int32_t defaultValue = 0);
  static std::string GetString(std::string_view key, std::string_view defaultValue = {});
  static bool HasKey(std::string_view key);
  static void SetInt(std::string_view key, std::int32_t value);
  static void SetString(std::string_view key, std::string_view value);
  static void DeleteKey(std::string_view key);
  static void DeleteAll();
  static bool Save();
  static PrefsStore& Store();
};

}  // namespace engine
