#pragma once
// The preferences store's writer thread: commits the snapshots handed to it, in order, keeps the
// changes of a failed commit for the next one, and after a successful commit copies the store to
// its last good copy when the copy is old enough.
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/detail/prefs_db.hpp"

namespace engine::detail {

class PrefsWriter {
 public:
  // `db` null: the file holds nothing yet and could not be made; every commit tries again.
  PrefsWriter(std::filesystem::path file, std::unique_ptr<PrefsDb> db, const PrefsOptions& options);
  // Handles what was posted, then ends the thread.
  ~PrefsWriter();
  PrefsWriter(const PrefsWriter&) = delete;
  PrefsWriter& operator=(const PrefsWriter&) = delete;

  // A commit to fill, with the room of an earlier one: taking and posting allocate nothing once
  // a few commits have gone round.
  PrefsCommit Take();
  void Post(PrefsCommit commit);
  // Blocks until every posted commit has been handled. True when nothing is left unstored.
  bool Wait();
  // A commit failed and its changes wait: the next Save() should post even without changes.
  bool failing() const;
  // The store had to be made anew under the writer: the next commit must carry every value.
  bool TakeNeedsEverything();
  // Why changes are not stored (after Wait); empty when they all are.
  std::string Problem() const;

 private:
  void Loop();
  void Handle(PrefsCommit& commit);
  void Backup();

  const std::filesystem::path file_;
  const double backupInterval_;
  const double lockWait_;
  std::unique_ptr<PrefsDb> db_;

  mutable std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::vector<PrefsCommit> queue_;  // oldest first
  std::vector<PrefsCommit> spare_;  // handled, kept for their room
  std::uint64_t posted_ = 0, handled_ = 0;
  bool stop_ = false;
  bool failing_ = false;
  bool needsEverything_ = false;
  std::string problem_;

  // Writer thread only.
  PrefsCommit carried_;  // changes of failed commits
  bool warned_ = false;
  bool backupWarned_ = false;
  double lastBackup_;  // wall-clock seconds of the last good copy
  std::thread thread_;
};

}  // namespace engine::detail
