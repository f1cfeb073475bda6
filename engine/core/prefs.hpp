#pragma once
// The preferences store: integers and texts under keys, kept in SQLite.
//
// Reads see pending writes; writes stay in memory until Save(), which commits them all in one
// synchronous transaction, so a crash after Save() returns loses nothing and a crash during it
// leaves the previous state. A store that cannot be read is set aside under a time-stamped name
// and play continues from defaults; an unwritable folder keeps the store in memory.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;

namespace engine {

using PrefValue = std::variant<std::int32_t, std::string>;

class PrefsStore {
 public:
  PrefsStore() = default;  // in memory until Open()
  ~PrefsStore();
  PrefsStore(const PrefsStore&) = delete;
  PrefsStore& operator=(const PrefsStore&) = delete;

  // Opens the store file, creating it (and its folder) when missing.
  void Open(const std::filesystem::path& file);
  void Close();
  bool persistent() const { return db_ != nullptr; }
  const std::filesystem::path& path() const { return path_; }

  std::int32_t GetInt(std::string_view key, std::int32_t defaultValue = 0) const;
  std::string GetString(std::string_view key, std::string_view defaultValue = {}) const;
  std::optional<PrefValue> Get(std::string_view key) const;
  bool HasKey(std::string_view key) const;
  void SetInt(std::string_view key, std::int32_t value);
  void SetString(std::string_view key, std::string_view value);
  void DeleteKey(std::string_view key);
  void DeleteAll();
  bool HasPendingWrites() const { return !dirty_.empty() || clearAll_; }

  // Commits pending writes. False when they could not be written (they stay pending).
  bool Save();

  // Every key with its value, sorted by key.
  const std::map<std::string, PrefValue, std::less<>>& entries() const { return values_; }

 private:
  bool InitSchema(std::string& error);
  bool LoadAll(std::string& error);
  void SetAside(const std::string& reason);
  void GoInMemory(const std::string& reason);

  std::filesystem::path path_;
  sqlite3* db_ = nullptr;
  std::map<std::string, PrefValue, std::less<>> values_;
  // Changed or deleted since the last Save, each key once. A vector keeps its room across saves,
  // so marking a short key again allocates nothing.
  std::vector<std::string> dirty_;
  void MarkDirty(std::string_view key);
  bool clearAll_ = false;
  bool reportedUnwritable_ = false;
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
