#pragma once
// A second program's view of a preferences file, for tests: raw SQL, the rows as stored and the
// integrity check, without going through the game's store.
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace sqlitekit {

// Runs `sql` on the file in a connection of its own. False when a statement fails.
bool Exec(const std::filesystem::path& file, const std::string& sql);
// key -> stored value as text, of the table prefs (empty when there is none).
std::map<std::string, std::string> Rows(const std::filesystem::path& file);
// SQLite's full integrity check says "ok".
bool IntegrityOk(const std::filesystem::path& file);

// A connection kept open, as another program holding a lock or a transaction would.
class Connection {
 public:
  explicit Connection(const std::filesystem::path& file);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  bool Exec(const std::string& sql);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sqlitekit
