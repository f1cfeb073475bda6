#include "engine/core/prefs.hpp"

#include <sqlite3.h>

#include <chrono>
#include <ctime>
#include <system_error>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"

namespace engine {

namespace {
constexpr int kApplicationId = 0x42474154;  // "BGAT": marks our own store files
constexpr int kSchemaVersion = 1;
constexpr int kKindInt = 0;
constexpr int kKindText = 1;

struct Stmt {
  sqlite3_stmt* s = nullptr;
  Stmt(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) s = nullptr;
  }
  ~Stmt() { sqlite3_finalize(s); }
  explicit operator bool() const { return s != nullptr; }
};

bool Exec(sqlite3* db, const char* sql, std::string& error) {
  char* msg = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
    error = msg ? msg : sqlite3_errmsg(db);
    sqlite3_free(msg);
    return false;
  }
  return true;
}

bool QueryInt(sqlite3* db, const char* sql, long long& out, std::string& error) {
  Stmt st(db, sql);
  if (!st) {
    error = sqlite3_errmsg(db);
    return false;
  }
  int rc = sqlite3_step(st.s);
  if (rc != SQLITE_ROW) {
    error = sqlite3_errmsg(db);
    return false;
  }
  out = sqlite3_column_int64(st.s, 0);
  return true;
}

std::string TimeStamp() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
  return buf;
}
}  // namespace

PrefsStore::~PrefsStore() { Close(); }

void PrefsStore::Close() {
  if (db_) {
    sqlite3_close(db_);
    db_ = nullptr;
  }
}

void PrefsStore::Open(const std::filesystem::path& file) {
  Close();
  path_ = file;
  values_.clear();
  dirty_.clear();
  clearAll_ = false;

  std::error_code ec;
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) {
    GoInMemory("cannot create the folder " + file.parent_path().string() + ": " + ec.message());
    return;
  }

  for (int attempt = 0; attempt < 2; ++attempt) {
    bool existed = std::filesystem::exists(file, ec);
    int rc = sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    std::string error;
    if (rc != SQLITE_OK) {
      error = db_ ? sqlite3_errmsg(db_) : "out of memory";
      Close();
      if (!existed) {
        GoInMemory(error);
        return;
      }
    } else if (InitSchema(error) && LoadAll(error)) {
      return;
    } else {
      Close();
    }
    if (attempt == 0 && std::filesystem::exists(file, ec)) {
      SetAside(error);
      if (!std::filesystem::exists(file, ec)) continue;  // try again with a fresh store
    }
    GoInMemory(error);
    return;
  }
}

bool PrefsStore::InitSchema(std::string& error) {
  sqlite3_busy_timeout(db_, 2000);
  if (!Exec(db_, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;", error)) return false;
  long long appId = 0, version = 0, tables = 0;
  if (!QueryInt(db_, "PRAGMA application_id", appId, error)) return false;
  if (!QueryInt(db_, "SELECT count(*) FROM sqlite_master", tables, error)) return false;
  if (appId == 0 && tables == 0) {
    // A new (or empty) file: make it ours.
    std::string sql = "BEGIN IMMEDIATE;"
                      "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL,"
                      " int_value INTEGER, text_value TEXT) WITHOUT ROWID;"
                      "PRAGMA application_id=" + std::to_string(kApplicationId) + ";"
                      "PRAGMA user_version=" + std::to_string(kSchemaVersion) + ";"
                      "COMMIT;";
    if (!Exec(db_, sql.c_str(), error)) {
      std::string ignored;
      Exec(db_, "ROLLBACK", ignored);
      return false;
    }
    return true;
  }
  if (appId != kApplicationId) {
    error = "not a preferences store of this game";
    return false;
  }
  if (!QueryInt(db_, "PRAGMA user_version", version, error)) return false;
  if (version != kSchemaVersion) {
    error = "unknown store version " + std::to_string(version);
    return false;
  }
  Stmt check(db_, "PRAGMA quick_check");
  if (!check || sqlite3_step(check.s) != SQLITE_ROW ||
      std::string(reinterpret_cast<const char*>(sqlite3_column_text(check.s, 0))) != "ok") {
    error = "integrity check failed";
    return false;
  }
  return true;
}

bool PrefsStore::LoadAll(std::string& error) {
  Stmt st(db_, "SELECT key, kind, int_value, text_value FROM prefs");
  if (!st) {
    error = sqlite3_errmsg(db_);
    return false;
  }
  int rc;
  while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
    const auto* k = reinterpret_cast<const char*>(sqlite3_column_text(st.s, 0));
    int kind = sqlite3_column_int(st.s, 1);
    if (!k) continue;
    if (kind == kKindInt) {
      long long v = sqlite3_column_int64(st.s, 2);
      if (v < INT32_MIN || v > INT32_MAX) {
        error = std::string("value of ") + k + " out of range";
        return false;
      }
      values_[k] = static_cast<std::int32_t>(v);
    } else if (kind == kKindText) {
      const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st.s, 3));
      values_[k] = std::string(t ? t : "");
    } else {
      error = std::string("unknown kind of value for ") + k;
      return false;
    }
  }
  if (rc != SQLITE_DONE) {
    error = sqlite3_errmsg(db_);
    values_.clear();
    return false;
  }
  return true;
}

void PrefsStore::SetAside(const std::string& reason) {
  std::error_code ec;
  std::filesystem::path aside = path_;
  aside += ".broken-" + TimeStamp();
  for (int n = 1; std::filesystem::exists(aside, ec); ++n) {
    aside = path_;
    aside += ".broken-" + TimeStamp() + "-" + std::to_string(n);
  }
  std::filesystem::rename(path_, aside, ec);
  if (ec) {
    Log::Error("Preferences store " + path_.string() + " is unreadable (" + reason + ") and could not be moved to " +
               aside.string() + ": " + ec.message());
    return;
  }
  std::filesystem::path journal = path_;
  journal += "-journal";
  if (std::filesystem::exists(journal, ec)) {
    std::filesystem::path asideJournal = aside;
    asideJournal += "-journal";
    std::filesystem::rename(journal, asideJournal, ec);
  }
  values_.clear();
  Log::Error("Preferences store " + path_.string() + " is unreadable (" + reason + "); set it aside as " +
             aside.string() + " and starting from defaults");
}

void PrefsStore::GoInMemory(const std::string& reason) {
  Close();
  if (!reportedUnwritable_) {
    reportedUnwritable_ = true;
    Log::Error("Cannot open the preferences store " + path_.string() + " (" + reason +
               "); progress is kept in memory only and will be lost on exit");
  }
}

std::optional<PrefValue> PrefsStore::Get(std::string_view key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

std::int32_t PrefsStore::GetInt(std::string_view key, std::int32_t defaultValue) const {
  auto it = values_.find(key);
  if (it == values_.end()) return defaultValue;
  if (const auto* v = std::get_if<std::int32_t>(&it->second)) return *v;
  return defaultValue;
}

std::string PrefsStore::GetString(std::string_view key, std::string_view defaultValue) const {
  auto it = values_.find(key);
  if (it != values_.end()) {
    if (const auto* v = std::get_if<std::string>(&it->second)) return *v;
  }
  return std::string(defaultValue);
}

bool PrefsStore::HasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

void PrefsStore::MarkDirty(std::string_view key) {
  for (const auto& k : dirty_) {
    if (k == key) return;
  }
  if (dirty_.capacity() == 0) dirty_.reserve(32);
  dirty_.emplace_back(key);
}

void PrefsStore::SetInt(std::string_view key, std::int32_t value) {
  values_.insert_or_assign(std::string(key), value);
  MarkDirty(key);
}

void PrefsStore::SetString(std::string_view key, std::string_view value) {
  values_.insert_or_assign(std::string(key), std::string(value));
  MarkDirty(key);
}

void PrefsStore::DeleteKey(std::string_view key) {
  auto it = values_.find(key);
  if (it == values_.end()) return;
  values_.erase(it);
  MarkDirty(key);
}

void PrefsStore::DeleteAll() {
  values_.clear();
  dirty_.clear();
  clearAll_ = true;
}

bool PrefsStore::Save() {
  if (!HasPendingWrites()) return true;
  if (!db_) return false;  // in memory only; reported once when opening failed
  std::string error;
  bool ok = Exec(db_, "BEGIN IMMEDIATE", error);
  if (ok && clearAll_) ok = Exec(db_, "DELETE FROM prefs", error);
  if (ok) {
    Stmt put(db_, "INSERT OR REPLACE INTO prefs (key, kind, int_value, text_value) VALUES (?, ?, ?, ?)");
    Stmt del(db_, "DELETE FROM prefs WHERE key = ?");
    ok = put && del;
    if (!ok) error = sqlite3_errmsg(db_);
    for (auto it = dirty_.begin(); ok && it != dirty_.end(); ++it) {
      auto v = values_.find(*it);
      sqlite3_stmt* s = v == values_.end() ? del.s : put.s;
      sqlite3_reset(s);
      sqlite3_clear_bindings(s);
      sqlite3_bind_text(s, 1, it->c_str(), static_cast<int>(it->size()), SQLITE_TRANSIENT);
      if (v != values_.end()) {
        if (const auto* i = std::get_if<std::int32_t>(&v->second)) {
          sqlite3_bind_int(s, 2, kKindInt);
          sqlite3_bind_int64(s, 3, *i);
          sqlite3_bind_null(s, 4);
        } else {
          const auto& t = std::get<std::string>(v->second);
          sqlite3_bind_int(s, 2, kKindText);
          sqlite3_bind_null(s, 3);
          sqlite3_bind_text(s, 4, t.c_str(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
        }
      }
      if (sqlite3_step(s) != SQLITE_DONE) {
        error = sqlite3_errmsg(db_);
        ok = false;
      }
    }
  }
  if (ok) ok = Exec(db_, "COMMIT", error);
  if (!ok) {
    std::string ignored;
    Exec(db_, "ROLLBACK", ignored);
    Log::Error("Cannot save preferences to " + path_.string() + ": " + error);
    return false;
  }
  dirty_.clear();
  clearAll_ = false;
  return true;
}

// --- static access ---------------------------------------------------------------------------

PrefsStore& Prefs::Store() {
  if (Engine* e = Engine::Current()) return e->prefs();
  static PrefsStore detached;  // only before an engine exists, e.g. in command-line tools
  return detached;
}
std::int32_t Prefs::GetInt(std::string_view key, std::int32_t d) { return Store().GetInt(key, d); }
std::string Prefs::GetString(std::string_view key, std::string_view d) { return Store().GetString(key, d); }
bool Prefs::HasKey(std::string_view key) { return Store().HasKey(key); }
void Prefs::SetInt(std::string_view key, std::int32_t v) { Store().SetInt(key, v); }
void Prefs::SetString(std::string_view key, std::string_view v) { Store().SetString(key, v); }
void Prefs::DeleteKey(std::string_view key) { Store().DeleteKey(key); }
void Prefs::DeleteAll() { Store().DeleteAll(); }
bool Prefs::Save() { return Store().Save(); }

}  // namespace engine
