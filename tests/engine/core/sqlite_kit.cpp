/*
 * Gives tests raw SQLite access to a file. Statements go through a connection that may write and
 * creates a missing file, while the row dump and the integrity check each open a read-only handle
 * of their own. Failures come back as false or as an empty map.
 */
#include "tests/engine/core/sqlite_kit.hpp"

#include <sqlite3.h>

namespace sqlitekit {

struct Connection::Impl {
  sqlite3* db = nullptr;
};

Connection::Connection(const std::filesystem::path& file) : impl_(std::make_unique<Impl>()) {
  sqlite3_open(file.c_str(), &impl_->db);
}
Connection::~Connection() { sqlite3_close(impl_->db); }
bool Connection::Exec(const std::string& sql) {
  return sqlite3_exec(impl_->db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The temporary connection closes at the end of the statement, so no lock outlives the call.
bool Exec(const std::filesystem::path& file, const std::string& sql) { return Connection(file).Exec(sql); }

std::map<std::string, std::string> Rows(const std::filesystem::path& file) {
  std::map<std::string, std::string> out;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT key, coalesce(int_value, text_value) FROM prefs", -1, &st, nullptr) ==
        SQLITE_OK) {
      while (sqlite3_step(st) == SQLITE_ROW) {
        const auto* k = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        const auto* v = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
        // Copied at once, since SQLite's text pointers die with the next step; an SQL NULL arrives
        // as a null pointer and becomes "".
        out[k ? k : ""] = v ? v : "";
      }
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return out;
}

bool IntegrityOk(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  bool ok = false;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
      const auto* verdict = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      // Damage is reported as rows of problems, so only a single row "ok" passes.
      ok = verdict && std::string(verdict) == "ok" && sqlite3_step(st) == SQLITE_DONE;
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return ok;
}

}  // namespace sqlitekit
