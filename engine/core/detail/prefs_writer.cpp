/*
 * Writes preference commits to disk on a thread of its own. Post queues a commit under the mutex;
 * Loop takes out the oldest and lets Handle write it with the mutex released, so disk work does
 * not hold up posting. What a failed write leaves behind stays in carried_ and goes out with the
 * next commit. The emptied commit then joins the spare list that Take draws from. Wait compares
 * the counts of posted and handled commits to learn that the queue is worked off.
 */
#include "engine/core/detail/prefs_writer.hpp"

#include <sys/stat.h>

#include <chrono>
#include <limits>

#include "engine/core/alloc_counter.hpp"
#include "engine/core/log.hpp"

namespace engine::detail {

namespace {
double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}
}  // namespace

PrefsWriter::PrefsWriter(std::filesystem::path file, std::unique_ptr<PrefsDb> db, const PrefsOptions& options)
    : file_(std::move(file)), backupInterval_(options.backupInterval), lockWait_(options.lockWait), db_(std::move(db)) {
  // The copy's age carries over from earlier runs, so quick relaunches do not copy each time.
  struct stat st {};
  // Without a copy the age comes out infinite, so the first successful commit makes one whatever
  // the interval.
  lastBackup_ = ::stat(BackupOf(file_).c_str(), &st) == 0 ? static_cast<double>(st.st_mtime)
                                                          : -std::numeric_limits<double>::infinity();
  queue_.reserve(16);
  spare_.reserve(16);
  for (int i = 0; i < 4; ++i) {
    PrefsCommit& c = spare_.emplace_back();
    c.changes.resize(16);
    for (PrefsCommit::Change& change : c.changes) change.key.reserve(32);
  }
  // Started last, because Loop uses the queue, the spare list and the file members set up before
  // it.
  thread_ = std::thread([this] { Loop(); });
}

PrefsCommit PrefsWriter::Take() {
  std::lock_guard lock(mutex_);
  if (spare_.empty()) return {};
  PrefsCommit c = std::move(spare_.back());
  spare_.pop_back();
  return c;
}

PrefsWriter::~PrefsWriter() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  // Loop returns only with an empty queue, so the join also waits for the writes still queued.
  thread_.join();
}

void PrefsWriter::Post(PrefsCommit commit) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(commit));
    ++posted_;
  }
  wake_.notify_one();
}

bool PrefsWriter::Wait() {
  std::unique_lock lock(mutex_);
  // handled_ moves only after Handle has returned, so equal counts mean that no write is under
  // way.
  idle_.wait(lock, [this] { return handled_ == posted_; });
  return !failing_;
}

bool PrefsWriter::failing() const {
  std::lock_guard lock(mutex_);
  return failing_;
}

bool PrefsWriter::TakeNeedsEverything() {
  std::lock_guard lock(mutex_);
  // Read and cleared under one lock, so each request is handed out once and a later remake sets
  // the flag afresh.
  const bool needs = needsEverything_;
  needsEverything_ = false;
  return needs;
}

std::string PrefsWriter::Problem() const {
  std::lock_guard lock(mutex_);
  return problem_;
}

void PrefsWriter::Loop() {
  StopCountingThisThread();  // its work runs beside the frames
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, and everything posted is handled
    PrefsCommit commit = std::move(queue_.front());
    queue_.erase(queue_.begin());
    // Handle locks this mutex itself to publish its outcome, and a std::mutex must not be locked
    // twice by one thread.
    lock.unlock();
    Handle(commit);
    commit.Clear();
    lock.lock();
    spare_.push_back(std::move(commit));
    ++handled_;
    idle_.notify_all();
  }
}

void PrefsWriter::Handle(PrefsCommit& commit) {
  // Merged before writing, so the newest value wins: if a failed commit set a key to 5 and this
  // one sets 7, a single write stores 7.
  carried_.Absorb(commit);
  if (carried_.empty()) return;
  DbStatus status;
  if (!db_) {
    std::error_code ec;
    if (file_.has_parent_path()) std::filesystem::create_directories(file_.parent_path(), ec);
    db_ = PrefsDb::Open(file_, PrefsDb::OpenAs::Create, lockWait_, status);
  }
  if (db_) status = db_->Write(carried_);
  if (status.ok()) {
    carried_.Clear();
    {
      std::lock_guard lock(mutex_);
      failing_ = false;
      problem_.clear();
    }
    if (warned_) Log::Info("Preferences saved to " + file_.string() + " again");
    warned_ = false;
    Backup();
    return;
  }
  bool remade = false;
  if (status.damaged && db_) {
    // Damaged under a running game: the values in memory are the newest there are, so the file
    // is set aside and made anew from all of them.
    db_.reset();
    std::string error;
    const std::filesystem::path aside = SetAside(file_, error);
    Log::Error("Preferences store " + file_.string() + " is damaged (" + status.message + ")" +
               (aside.empty() ? "; could not set it aside: " + error : "; set it aside as " + aside.string()) +
               " and saving everything anew");
    DbStatus made;
    db_ = PrefsDb::Open(file_, PrefsDb::OpenAs::Create, lockWait_, made);
    remade = true;
  }
  {
    std::lock_guard lock(mutex_);
    failing_ = true;
    // A store made anew lacks the keys that carried_ does not hold, so the owner must send them
    // all. The "or" keeps an earlier request that has not been taken yet.
    needsEverything_ = needsEverything_ || remade;
    problem_ = "cannot save to " + file_.string() + " (" + status.message + ")";
  }
  if (!warned_) {
    warned_ = true;
    Log::Warning("Cannot save preferences to " + file_.string() + " (" + status.message +
                 "); progress is kept in memory and saved at the next try");
  }
}

void PrefsWriter::Backup() {
  const double now = WallSeconds();
  // With an interval of 60 and a copy made at 100, a commit at 130 is skipped and one at 165
  // copies. Zero or less copies after each successful write.
  if (backupInterval_ > 0 && now - lastBackup_ < backupInterval_) return;
  // Noted before the copy is tried, so a failed copy also waits a full interval.
  lastBackup_ = now;
  const DbStatus status = db_->CopyTo(BackupOf(file_));
  if (!status.ok() && !backupWarned_) {
    backupWarned_ = true;
    Log::Warning("Cannot copy the preferences store to " + BackupOf(file_).string() + " (" + status.message + ")");
  }
}

}  // namespace engine::detail
