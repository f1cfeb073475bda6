/*
 * Stores preferences as typed rows of one SQLite table, and checks, loads, changes, copies and
 * sets aside the file that holds them. Changes are gathered in a PrefsCommit, merged with later
 * ones by Absorb, and applied by Write in a single transaction. Open hands out a store only after
 * Check has accepted it, and CopyTo puts its copy through the same check before the copy replaces
 * anything. Errors travel as a DbStatus that separates damaged content from other failures such as
 * a lock.
 */
#include "engine/core/detail/prefs_db.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <ctime>

#include "engine/core/json_reader.hpp"

namespace engine::detail {

namespace {

constexpr int kApplicationId = 0x42474154;  // "BGAT": marks our own store files
constexpr int kSchemaVersion = 1;
// Values of the kind column. They are part of the stored format, so changing them would make
// existing rows read as the wrong kind.
constexpr int kKindInt = 0;
constexpr int kKindText = 1;

bool IsDamage(int code) { return code == SQLITE_CORRUPT || code == SQLITE_NOTADB; }

// Owns one prepared statement for a scope. It tests false when the SQL could not be prepared, and
// finalizing the null statement is then a no-op.
struct Stmt {
  sqlite3_stmt* s = nullptr;
  Stmt(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) s = nullptr;
  }
  ~Stmt() { sqlite3_finalize(s); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  explicit operator bool() const { return s != nullptr; }
};

std::string TimeStamp() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
  return buf;
}

// A stored value as a warning shows it.
std::string Describe(sqlite3_stmt* s, int column) {
  switch (sqlite3_column_type(s, column)) {
    case SQLITE_INTEGER: return std::to_string(sqlite3_column_int64(s, column));
    case SQLITE_FLOAT: return json::Num(sqlite3_column_double(s, column));
    case SQLITE_TEXT: {
      // The text is fetched before its byte count, because fetching it may convert the value and
      // change the count.
      const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
      return json::Echo(std::string_view(t ? t : "", static_cast<std::size_t>(sqlite3_column_bytes(s, column))));
    }
    case SQLITE_BLOB: return "a blob of " + std::to_string(sqlite3_column_bytes(s, column)) + " bytes";
    default: return "null";
  }
}

const char* TypeName(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "an integer";
    case SQLITE_FLOAT: return "a real number";
    case SQLITE_TEXT: return "a text";
    case SQLITE_BLOB: return "a blob";
    default: return "null";
  }
}

// Makes the file's folder entry durable after a rename.
void SyncFolder(const std::filesystem::path& file) {
  // A bare file name has no parent path, so its folder is the current one.
  const std::filesystem::path dir = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

// Slots past `count` are reused so that their strings keep their room, which leaves old text or
// numbers in them; only the field that `kind` selects is meaningful. Keys are not compared here:
// if one is appended twice, both changes stay and Write applies them in order, so the last wins.
void PrefsCommit::Append(std::string_view key, const PrefValue* value) {
  if (count == changes.size()) changes.emplace_back();
  Change& c = changes[count++];
  c.key.assign(key);
  if (!value) {
    c.kind = Change::Kind::Deleted;
  } else if (const auto* i = std::get_if<std::int32_t>(value)) {
    c.kind = Change::Kind::Int;
    c.number = *i;
  } else {
    c.kind = Change::Kind::Text;
    c.text.assign(std::get<std::string>(*value));
  }
}

// Folds a later commit into this one so that writing the result equals writing both in turn. With
// a=1 and b=2 here, a later b=3 gives a=1, b=3; a later clear with c=4 leaves just the clear and
// c=4.
void PrefsCommit::Absorb(const PrefsCommit& later) {
  if (later.clearAll) {
    count = 0;
    clearAll = true;
  }
  for (std::size_t i = 0; i < later.count; ++i) {
    const Change& c = later.changes[i];
    auto end = changes.begin() + static_cast<std::ptrdiff_t>(count);
    auto it = std::find_if(changes.begin(), end, [&](const Change& o) { return o.key == c.key; });
    if (it == end) {
      if (count == changes.size()) changes.emplace_back();
      // The iterator is taken anew because emplace_back may have moved the changes.
      it = changes.begin() + static_cast<std::ptrdiff_t>(count++);
      it->key = c.key;
    }
    it->kind = c.kind;
    it->number = c.number;
    it->text = c.text;
  }
}

std::unique_ptr<PrefsDb> PrefsDb::Open(const std::filesystem::path& file, OpenAs as, double lockWait,
                                       DbStatus& status) {
  int flags = as == OpenAs::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
  if (as == OpenAs::Create) flags |= SQLITE_OPEN_CREATE;
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
  // SQLite usually gives back a handle even when opening fails, so it is owned at once and closed
  // on each return path. The wait is in seconds: 1.5 becomes 1500 milliseconds.
  std::unique_ptr<PrefsDb> db(new PrefsDb(raw, static_cast<int>(lockWait * 1000)));
  if (rc != SQLITE_OK) {
    // The low byte is the primary code of an extended one: 266, a read error, becomes 10,
    // SQLITE_IOERR.
    status = {rc & 0xff, raw ? sqlite3_errmsg(raw) : "out of memory", IsDamage(rc & 0xff)};
    return nullptr;
  }
  // Set before the check, whose statements may already meet another connection's lock.
  sqlite3_busy_timeout(raw, db->lockMillis_);
  status = db->Check(as != OpenAs::ReadOnly);
  if (!status.ok()) return nullptr;
  return db;
}

// The statements go first, since sqlite3_close refuses to close a connection that still has
// unfinalized ones.
PrefsDb::~PrefsDb() {
  sqlite3_finalize(put_);
  sqlite3_finalize(del_);
  sqlite3_close(db_);
}

// Reads the connection's most recent error, so it must be called before any further SQLite call on
// it. A code of SQLITE_OK becomes SQLITE_ERROR, so a failure never carries the success code.
DbStatus PrefsDb::Fail(const std::string& what) const {
  const int code = sqlite3_errcode(db_) & 0xff;
  return {code == SQLITE_OK ? SQLITE_ERROR : code, what.empty() ? sqlite3_errmsg(db_) : what, IsDamage(code)};
}

DbStatus PrefsDb::Check(bool writable) {
  auto exec = [&](const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; };
  auto query = [&](const char* sql, long long& out) {
    Stmt st(db_, sql);
    if (!st || sqlite3_step(st.s) != SQLITE_ROW) return false;
    out = sqlite3_column_int64(st.s, 0);
    return true;
  };
  // DELETE mode keeps the rollback data in a journal beside the file and removes it on commit;
  // FULL syncs to the disk at the critical moments of a commit.
  if (writable && !exec("PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;")) return Fail({});
  long long appId = 0, tables = 0, version = 0;
  if (!query("PRAGMA application_id", appId) || !query("SELECT count(*) FROM sqlite_master", tables)) return Fail({});
  // Both must be zero for the file to count as new. A database with tables but no application id
  // belongs to something else and is turned down below.
  if (appId == 0 && tables == 0) {
    if (!writable) return {};  // an empty file: nothing stored yet
    // A new (or empty) file: make it ours.
    const std::string sql = "BEGIN IMMEDIATE;"
                            "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL,"
                            " int_value INTEGER, text_value TEXT) WITHOUT ROWID;"
                            "PRAGMA application_id=" + std::to_string(kApplicationId) + ";" +
                            "PRAGMA user_version=" + std::to_string(kSchemaVersion) + ";COMMIT;";
    if (!exec(sql.c_str())) {
      // The error is read before the rollback, which would replace it.
      DbStatus s = Fail({});
      exec("ROLLBACK");
      return s;
    }
    return {};
  }
  if (appId != kApplicationId) return {SQLITE_OK, "not a preferences store of this game", true};
  if (!query("PRAGMA user_version", version)) return Fail({});
  if (version != kSchemaVersion) return {SQLITE_OK, "unknown store version " + std::to_string(version), true};
  // quick_check yields a single row "ok" for a sound file and rows describing problems otherwise,
  // so the first row decides.
  Stmt check(db_, "PRAGMA quick_check");
  if (!check) return Fail({});
  const int rc = sqlite3_step(check.s);
  if (rc != SQLITE_ROW) return Fail({});
  const auto* verdict = reinterpret_cast<const char*>(sqlite3_column_text(check.s, 0));
  if (!verdict || std::string_view(verdict) != "ok") {
    return {SQLITE_CORRUPT, "integrity check failed: " + json::Echo(verdict ? verdict : ""), true};
  }
  return {};
}

// Fills `values` with the rows that make sense and describes the others in `bad`, so one bad row
// does not cost the rest. `badKeys` names the keys of those rows, except where the key itself is
// not a text.
DbStatus PrefsDb::Load(PrefEntries& values, std::vector<std::string>& bad, std::vector<std::string>& badKeys) {
  long long tables = 0;
  {
    Stmt st(db_, "SELECT count(*) FROM sqlite_master WHERE name = 'prefs'");
    if (!st || sqlite3_step(st.s) != SQLITE_ROW) return Fail({});
    tables = sqlite3_column_int64(st.s, 0);
  }
  if (tables == 0) return {};  // an empty file opened read-only
  Stmt st(db_, "SELECT key, kind, int_value, text_value FROM prefs");
  if (!st) return Fail({});
  int rc;
  while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
    if (sqlite3_column_type(st.s, 0) != SQLITE_TEXT) {
      bad.push_back("a key that is not a text (" + Describe(st.s, 0) + ")");
      continue;
    }
    const auto* k = reinterpret_cast<const char*>(sqlite3_column_text(st.s, 0));
    std::string key(k, static_cast<std::size_t>(sqlite3_column_bytes(st.s, 0)));
    std::string why;
    // A kind that is not an integer becomes -1, which matches neither known kind and is reported
    // as unknown.
    const int kind = sqlite3_column_type(st.s, 1) == SQLITE_INTEGER ? sqlite3_column_int(st.s, 1) : -1;
    if (kind == kKindInt) {
      // The type is read before the value because sqlite3_column_int64 converts what it finds: a
      // text "12" would come back as 12.
      const int type = sqlite3_column_type(st.s, 2);
      const long long v = sqlite3_column_int64(st.s, 2);
      if (type != SQLITE_INTEGER) {
        why = Describe(st.s, 2) + " (" + TypeName(type) + ", not an integer)";
      } else if (v < INT32_MIN || v > INT32_MAX) {
        // SQLite integers have 64 bits, so a row can hold 3000000000, which the cast below would
        // change.
        why = Describe(st.s, 2) + " (outside the 32-bit range)";
      } else {
        values.insert_or_assign(std::move(key), static_cast<std::int32_t>(v));
        continue;
      }
    } else if (kind == kKindText) {
      const int type = sqlite3_column_type(st.s, 3);
      if (type != SQLITE_TEXT) {
        why = Describe(st.s, 3) + " (" + TypeName(type) + ", not a text)";
      } else {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st.s, 3));
        values.insert_or_assign(std::move(key),
                                std::string(t, static_cast<std::size_t>(sqlite3_column_bytes(st.s, 3))));
        continue;
      }
    } else {
      why = "a value of unknown kind " + Describe(st.s, 1);
    }
    bad.push_back(json::Echo(key) + " holds " + why);
    badKeys.push_back(std::move(key));
  }
  if (rc != SQLITE_DONE) {
    // The loop stopped on an error, so the rows read so far are dropped rather than passed off as
    // the whole store.
    values.clear();
    return Fail({});
  }
  return {};
}

// Applies the whole commit or none of it. The two statements are prepared on first use and kept
// for later writes.
DbStatus PrefsDb::Write(const PrefsCommit& commit) {
  auto exec = [&](const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; };
  if (!put_)
    sqlite3_prepare_v2(db_, "INSERT OR REPLACE INTO prefs (key, kind, int_value, text_value) VALUES (?, ?, ?, ?)", -1,
                       &put_, nullptr);
  if (!del_) sqlite3_prepare_v2(db_, "DELETE FROM prefs WHERE key = ?", -1, &del_, nullptr);
  if (!put_ || !del_) return Fail({});
  // IMMEDIATE takes the write lock now, so waiting for another writer happens here and not halfway
  // through the changes.
  if (!exec("BEGIN IMMEDIATE")) return Fail({});
  // The clear comes first, so that the changes recorded with it survive it.
  bool ok = !commit.clearAll || exec("DELETE FROM prefs");
  for (std::size_t i = 0; ok && i < commit.count; ++i) {
    const PrefsCommit::Change& c = commit.changes[i];
    sqlite3_stmt* s = c.kind == PrefsCommit::Change::Kind::Deleted ? del_ : put_;
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    // SQLITE_STATIC makes SQLite use the commit's own text without a copy, so the commit must stay
    // unchanged until the step is done.
    sqlite3_bind_text(s, 1, c.key.c_str(), static_cast<int>(c.key.size()), SQLITE_STATIC);
    if (c.kind == PrefsCommit::Change::Kind::Int) {
      sqlite3_bind_int(s, 2, kKindInt);
      sqlite3_bind_int64(s, 3, c.number);
      sqlite3_bind_null(s, 4);
    } else if (c.kind == PrefsCommit::Change::Kind::Text) {
      sqlite3_bind_int(s, 2, kKindText);
      sqlite3_bind_null(s, 3);
      sqlite3_bind_text(s, 4, c.text.c_str(), static_cast<int>(c.text.size()), SQLITE_STATIC);
    }
    // Deleting a key that is not stored also ends in SQLITE_DONE and is no error.
    ok = sqlite3_step(s) == SQLITE_DONE;
    sqlite3_reset(s);
  }
  if (ok) ok = exec("COMMIT");
  if (ok) return {};
  DbStatus status = Fail({});
  exec("ROLLBACK");
  return status;
}

// Builds the copy under a temporary name and renames it over `file` only once it is complete and
// checked, so a failure before that leaves an existing `file` as it was.
DbStatus PrefsDb::CopyTo(const std::filesystem::path& file) {
  const std::filesystem::path tmp = file.string() + ".tmp";
  std::error_code ec;
  std::filesystem::remove(tmp, ec);
  // A journal left from an earlier attempt could otherwise be rolled back into the new copy.
  std::filesystem::remove(JournalOf(tmp), ec);
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(tmp.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  std::unique_ptr<PrefsDb> copy(new PrefsDb(raw, lockMillis_));
  DbStatus status;
  if (rc == SQLITE_OK) {
    sqlite3_busy_timeout(raw, lockMillis_);
    sqlite3_exec(raw, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    if (sqlite3_backup* b = sqlite3_backup_init(raw, "main", db_, "main")) {
      // -1 copies all pages in one step, and SQLITE_DONE is the only result that means the copy is
      // complete.
      rc = sqlite3_backup_step(b, -1);
      sqlite3_backup_finish(b);
      if (rc != SQLITE_DONE) status = {rc & 0xff, sqlite3_errstr(rc), false};
    } else {
      status = copy->Fail({});
    }
    // The copy must be as good as the store it replaces.
    if (status.ok()) status = copy->Check(false);
  } else {
    status = {rc & 0xff, raw ? sqlite3_errmsg(raw) : "out of memory", false};
  }
  // Closed before the rename, so that SQLite no longer has the file open under its temporary name.
  copy.reset();
  if (status.ok()) {
    std::filesystem::rename(tmp, file, ec);
    if (ec)
      status = {SQLITE_IOERR, "cannot rename " + tmp.string() + ": " + ec.message(), false};
    else
      SyncFolder(file);
  }
  if (!status.ok()) {
    std::filesystem::remove(tmp, ec);
    std::filesystem::remove(JournalOf(tmp), ec);
  }
  return status;
}

// Renames a store out of the way, keeping its content, and returns the new path, or an empty one
// with the reason in `error`.
std::filesystem::path SetAside(const std::filesystem::path& file, std::string& error) {
  std::error_code ec;
  std::filesystem::path aside = file.string() + ".broken-" + TimeStamp();
  // The stamp counts whole seconds, so a second file set aside within the same one gets "-1", the
  // next "-2".
  for (int n = 1; std::filesystem::exists(aside, ec); ++n)
    aside = file.string() + ".broken-" + TimeStamp() + "-" + std::to_string(n);
  std::filesystem::rename(file, aside, ec);
  if (ec) {
    error = ec.message();
    return {};
  }
  // The journal follows its database: SQLite finds it by name, and one left behind would be taken
  // for that of a new store at the old path.
  if (std::filesystem::exists(JournalOf(file), ec)) std::filesystem::rename(JournalOf(file), JournalOf(aside), ec);
  SyncFolder(file);
  return aside;
}

}  // namespace engine::detail
