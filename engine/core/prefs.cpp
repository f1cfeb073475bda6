/*
 * Keeps the preferences in a map that answers reads at once, and passes changes to a writer as
 * commits. Opening settles on a mode: file in use, file still to be made, or memory only, with a
 * damaged file first set aside in Game access. Setters and deletions change the map and record the
 * key; Save() turns the recorded keys into one commit. A null writer_ means that nothing can reach
 * the file, and the save functions test for that.
 */
#include "engine/core/prefs.hpp"

#include <sys/stat.h>

#include <ctime>
#include <system_error>

#include "engine/core/detail/prefs_db.hpp"
#include "engine/core/detail/prefs_writer.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"

namespace engine {

namespace {

using detail::DbStatus;
using detail::PrefsDb;

// "42 seconds", "3 minutes", "2 hours", "5 days"
std::string Age(double seconds) {
  // Whole units, rounded down. The switch comes at two of the next unit, so 119 stays "119
  // seconds" while 120 gives "2 minutes", and 7200 gives "2 hours".
  auto say = [](long long n, const char* unit) { return std::to_string(n) + " " + unit + (n == 1 ? "" : "s"); };
  const long long s = seconds < 0 ? 0 : static_cast<long long>(seconds);
  if (s < 120) return say(s, "second");
  if (s < 2 * 3600) return say(s / 60, "minute");
  if (s < 2 * 86400) return say(s / 3600, "hour");
  return say(s / 86400, "day");
}

// False for an empty file and also when stat fails, for example because the file is missing.
bool HoldsSomething(const std::filesystem::path& file) {
  struct stat st {};
  return ::stat(file.c_str(), &st) == 0 && st.st_size > 0;
}

}  // namespace

PrefsStore::PrefsStore() {
  dirty_.reserve(32);
  spare_.reserve(kSpareNodes);
  for (std::size_t i = 0; i < kSpareNodes; ++i) {
    // Builds map nodes ahead of time by inserting and extracting at once, which leaves values_
    // empty. The one-letter keys are placeholders that Entry() overwrites.
    spare_.push_back(values_.extract(values_.emplace(std::string(1, static_cast<char>('a' + i)), 0).first));
  }
}
PrefsStore::~PrefsStore() { Close(); }

void PrefsStore::Close() {
  // Only posted commits are handled here; keys still in dirty_ need a Save() before closing.
  writer_.reset();  // handles everything posted first
  mode_ = Mode::Memory;
  path_.clear();  // the values stay readable, in memory by choice
}

void PrefsStore::Open(const std::filesystem::path& file, PrefsOptions options) {
  Close();
  path_ = file;
  options_ = options;
  values_.clear();
  dirty_.clear();
  clearAll_ = false;
  openProblem_.clear();
  badValues_.clear();
  OpenFile();
}

// Expects the cleared state that Open() sets up. Paths that return without making a writer_ leave
// the store unable to save.
void PrefsStore::OpenFile() {
  const bool readOnly = options_.access == PrefsAccess::Read;
  const std::string name = path_.string();
  std::error_code ec;
  if (readOnly && !std::filesystem::exists(path_, ec)) {
    openProblem_ = "no preferences store at " + name;
    return;
  }
  if (!readOnly && path_.has_parent_path()) std::filesystem::create_directories(path_.parent_path(), ec);
  // Must be looked up before the database is opened, since opening with Create may make the file.
  // The answer later separates progress that cannot be read from a store with nothing in it.
  const bool heldSomething = HoldsSomething(path_);

  DbStatus status;
  if (ec) {
    status = {1, "cannot create the folder " + path_.parent_path().string() + ": " + ec.message(), false};
  } else {
    std::unique_ptr<PrefsDb> db =
        PrefsDb::Open(path_, readOnly ? PrefsDb::OpenAs::ReadOnly : PrefsDb::OpenAs::Create, options_.lockWait, status);
    std::vector<std::string> badKeys;
    if (db) status = db->Load(values_, badValues_, badKeys);
    if (db && status.ok()) {
      mode_ = Mode::Stored;
      if (!badValues_.empty()) openProblem_ = "values that cannot be read: " + std::to_string(badValues_.size());
      // No writer for Read access, so a later change stays in memory and Save() returns false for
      // it.
      if (readOnly) return;
      if (options_.access == PrefsAccess::Game) {
        for (const std::string& bad : badValues_)
          Log::Warning("Preferences: " + bad + "; the key is reset to its default");
        // These keys have no readable value, and a dirty key without an entry in values_ becomes a
        // deletion in Save(). With Edit access they are not marked.
        for (const std::string& key : badKeys) MarkDirty(key);  // deleted with the next commit
      }
      writer_ = std::make_unique<detail::PrefsWriter>(path_, std::move(db), options_);
      return;
    }
  }
  // A load that failed midway may have left some entries behind. The connection was closed with
  // the block above, so Repair() can move the file.
  values_.clear();
  badValues_.clear();
  if (status.damaged) {
    if (options_.access == PrefsAccess::Game) {
      Repair(status.message);
    } else {
      openProblem_ = name + " is damaged (" + status.message + ")";
    }
    return;
  }
  if (options_.access != PrefsAccess::Game) {
    openProblem_ = "cannot " + std::string(readOnly ? "read " : "open ") + name + " (" + status.message + ")";
    return;
  }
  // The file has content and is not known to be damaged, so no writer is made and nothing can
  // overwrite it.
  if (heldSomething) {
    Detach("Preferences store " + name + " cannot be read now (" + status.message +
           "); it is left untouched and this run's progress is kept in memory only");
    return;
  }
  // Nothing stored yet, and the file cannot be made now: keep trying at each save.
  mode_ = Mode::Creating;
  openProblem_ = "cannot make " + name + " (" + status.message + ")";
  Log::Warning("Cannot make the preferences store " + name + " (" + status.message +
               "); progress is kept in memory and saved as soon as the file can be written");
  // Starts without a connection, unlike the normal case, which hands over the open one.
  writer_ = std::make_unique<detail::PrefsWriter>(path_, nullptr, options_);
}

// Moves the damaged file away, copies the backup into its place if that loads, then opens whatever
// is at the path, creating a fresh store if need be. If even that fails, the writer starts without
// a connection, in Creating mode.
void PrefsStore::Repair(const std::string& reason) {
  const std::string name = path_.string();
  std::string error;
  const std::filesystem::path aside = detail::SetAside(path_, error);
  if (aside.empty()) {
    Detach("Preferences store " + name + " is damaged (" + reason + ") and could not be set aside (" + error +
           "); it is left untouched and this run's progress is kept in memory only");
    return;
  }
  // The last good copy, when it is good, becomes the store.
  const std::filesystem::path backup = detail::BackupOf(path_);
  // Doubles as the success flag: empty means that the copy was loaded and written to path_.
  std::string copyProblem = "there is no last good copy";
  std::error_code ec;
  if (std::filesystem::exists(backup, ec)) {
    DbStatus status;
    PrefEntries probe;
    std::vector<std::string> bad, badKeys;
    std::unique_ptr<PrefsDb> copy = PrefsDb::Open(backup, PrefsDb::OpenAs::ReadOnly, options_.lockWait, status);
    // Loading into throwaway containers is the test of the backup; it is copied only if this
    // succeeds.
    if (copy) status = copy->Load(probe, bad, badKeys);
    if (copy && status.ok()) status = copy->CopyTo(path_);
    copyProblem =
        status.ok() ? "" : "its last good copy " + backup.string() + " is damaged too (" + status.message + ")";
  }
  struct stat st {};
  const double age = ::stat(backup.c_str(), &st) == 0 ? std::difftime(std::time(nullptr), st.st_mtime) : 0;

  DbStatus status;
  std::unique_ptr<PrefsDb> db = PrefsDb::Open(path_, PrefsDb::OpenAs::Create, options_.lockWait, status);
  std::vector<std::string> badKeys;
  if (db) status = db->Load(values_, badValues_, badKeys);
  if (!db || !status.ok()) {
    values_.clear();
    // A null db selects Creating below and makes the writer start without a connection.
    db.reset();
  }
  const std::string what =
      "Preferences store " + name + " is damaged (" + reason + "); set it aside as " + aside.string();
  if (copyProblem.empty() && db) {
    Log::Warning(what + " and restored its last good copy, saved " + Age(age) + " ago (" + backup.string() + ")");
  } else {
    Log::Error(what + "; " + (copyProblem.empty() ? "the last good copy could not be restored" : copyProblem) +
               ", so play starts from defaults");
  }
  mode_ = db ? Mode::Stored : Mode::Creating;
  for (const std::string& key : badKeys) MarkDirty(key);
  writer_ = std::make_unique<detail::PrefsWriter>(path_, std::move(db), options_);
}

// Leaves writer_ null, so Save() returns false as soon as a change is pending.
void PrefsStore::Detach(const std::string& message) {
  mode_ = Mode::Detached;
  openProblem_ = message;
  Log::Warning(message);
}

// --- values ----------------------------------------------------------------------------------

std::optional<PrefValue> PrefsStore::Get(std::string_view key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

std::int32_t PrefsStore::GetInt(std::string_view key, std::int32_t defaultValue) const {
  auto it = values_.find(key);
  if (it == values_.end()) return defaultValue;
  // No conversion between types: a text stored under the key, even "5", gives the default.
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

// Keeps the keys unique with a linear scan, so a key set many times between saves goes into the
// commit once, with its latest value.
void PrefsStore::MarkDirty(std::string_view key) {
  for (const auto& k : dirty_) {
    if (k == key) return;
  }
  dirty_.emplace_back(key);
}

// A reused node still holds the value it had before, possibly of the other type, so callers must
// assign the value right away.
PrefEntries::iterator PrefsStore::Entry(std::string_view key) {
  auto it = values_.find(key);
  if (it != values_.end()) return it;
  if (spare_.empty()) return values_.emplace(std::string(key), 0).first;
  PrefEntries::node_type node = std::move(spare_.back());
  spare_.pop_back();
  node.key().assign(key);
  return values_.insert(std::move(node)).position;
}

void PrefsStore::SetInt(std::string_view key, std::int32_t value) {
  Entry(key)->second = value;
  MarkDirty(key);
}

void PrefsStore::SetString(std::string_view key, std::string_view value) {
  PrefValue& v = Entry(key)->second;
  if (auto* text = std::get_if<std::string>(&v)) {
    // Assigning into the existing string can reuse its buffer.
    text->assign(value);
  } else {
    v = std::string(value);
  }
  MarkDirty(key);
}

void PrefsStore::DeleteKey(std::string_view key) {
  auto it = values_.find(key);
  if (it == values_.end()) return;
  PrefEntries::node_type node = values_.extract(it);
  // Keeps the node for the next new key, up to kSpareNodes; beyond that it is freed.
  if (spare_.size() < kSpareNodes) spare_.push_back(std::move(node));
  MarkDirty(key);
}

void PrefsStore::DeleteAll() {
  values_.clear();
  // The clear covers earlier marks. DeleteAll() followed by SetInt("a", 1) leaves clearAll_ set
  // and only "a" dirty.
  dirty_.clear();
  clearAll_ = true;
}

// --- saving ----------------------------------------------------------------------------------

bool PrefsStore::Save() {
  if (batchDepth_ > 0) {
    savedInBatch_ = true;
    // Only notes the request; the result tells whether the save at the end of the batch has a
    // writer to go to.
    return writer_ != nullptr || !HasPendingWrites();
  }
  if (!writer_) return !HasPendingWrites();  // in memory only; said once when opening
  const bool everything = writer_->TakeNeedsEverything();
  // A failing writer gets a commit even when nothing changed, which gives it another chance to
  // write.
  if (!HasPendingWrites() && !everything && !writer_->failing()) return true;
  detail::PrefsCommit commit = writer_->Take();
  // Sending the whole map needs the clear as well: deleted keys have no entry in values_, so only
  // the clear removes them from the file.
  commit.clearAll = clearAll_ || everything;
  if (everything) {
    for (const auto& [key, value] : values_) commit.Append(key, &value);
  } else {
    for (const std::string& key : dirty_) {
      auto it = values_.find(key);
      // A null value stands for a deletion. After setting "a" and deleting "b", the commit carries
      // "a" with its value and "b" with null.
      commit.Append(key, it == values_.end() ? nullptr : &it->second);
    }
  }
  dirty_.clear();
  clearAll_ = false;
  writer_->Post(std::move(commit));
  return true;
}

void PrefsStore::EndBatch() {
  // Only the outermost batch saves, and only if Save() was called inside. The depth drops to zero
  // first, so this Save() goes through instead of being deferred again.
  if (batchDepth_ > 0 && --batchDepth_ == 0 && savedInBatch_) {
    savedInBatch_ = false;
    Save();
  }
}

// Covers posted commits only; keys changed since the last Save(), or held back by an open batch,
// are not waited for.
bool PrefsStore::WaitForWrites() {
  if (!writer_) return !HasPendingWrites();
  return writer_->Wait();
}

std::string PrefsStore::SaveProblem() const {
  if (path_.empty()) return {};  // in memory by choice
  if (writer_) return writer_->Problem();
  // Stored without a writer is the read-only case.
  if (mode_ == Mode::Stored) return {};
  return openProblem_.empty() ? "the preferences store is not open" : openProblem_;
}

PrefsBatch::PrefsBatch() : PrefsBatch(Prefs::Store()) {}

// --- static access ---------------------------------------------------------------------------

PrefsStore& Prefs::Store() {
  // Looked up on each call, so the same key can reach a different store once an engine exists.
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
