#pragma once
// A shim over SQLite's default file layer, installed as the new default, for tests that need the
// disk to misbehave: writes that fail as on a full disk, writes held until released, and the
// process ended at the Nth write or sync (a kill at every point of a commit). It also counts the
// writes and syncs and the commits (deleted rollback journals).
#include <atomic>
#include <functional>
#include <string>

namespace faultvfs {

// Installs the shim once per process; later calls only reset it.
void Install();
// No faults, counters at zero, no commit hook.
void Reset();

// Writes and syncs so far, of every file SQLite touches.
long Ops();
// Rollback journals deleted so far: each one a finished commit (or a rolled-back one).
long Commits();

// Every write (and truncate) fails as on a full disk while `full`.
void DiskFull(bool full);
// The process ends with `kKilledStatus` when it is about to make its Nth write or sync.
inline constexpr int kKilledStatus = 86;
void KillAt(long n);
// Syncs are counted but not passed on: a killed process loses nothing the kernel already holds,
// so tests of kills need not wait for the disk.
void SkipSyncs(bool skip);
// Writes and syncs wait while held (the writer thread blocks, the caller does not).
void Hold(bool held);
// Called after the journal of `store` (a file name) is deleted: a commit of it has finished.
// `opsBefore` is the number of writes and syncs made before that point.
void OnCommit(std::string store, std::function<void(long opsBefore)> hook);

// Holds the shim's state for one test and resets it afterwards.
class Scope {
 public:
  Scope() {
    Install();
    Reset();
  }
  ~Scope() { Reset(); }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
};

}  // namespace faultvfs
