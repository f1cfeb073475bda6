/*
 * Puts a layer between SQLite and its default file system that forwards calls to the real one and
 * can disturb writes and syncs on the way. Opening a file sets up two structures in one block, the
 * shim's and the real one behind it, and later calls on the file go through the first to the
 * second. Writes and syncs pass one common step that waits, counts and may end the process.
 * Deleting a rollback journal is taken as the end of a commit and can call a hook. All of it
 * shares one process-wide state, which must be installed before a database is opened.
 */
#include "tests/engine/core/fault_vfs.hpp"

#include <sqlite3.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <mutex>

namespace faultvfs {

namespace {

// The atomics can be changed by a test while SQLite writes on another thread. `held`, `store` and
// `onCommit` are read and written under `mutex`.
struct State {
  sqlite3_vfs* real = nullptr;
  sqlite3_vfs shim{};
  std::atomic<long> ops{0}, commits{0}, killAt{0};
  std::atomic<int> failWrites{0};
  std::atomic<bool> skipSyncs{false};
  std::mutex mutex;
  std::condition_variable released;
  bool held = false;
  std::string store;
  std::function<void(long)> onCommit;
};

// Built on first use and kept until the process exits, which SQLite needs because it keeps a
// pointer to the registered `shim`.
State& S() {
  static State s;
  return s;
}

// A file of the shim: its own methods, followed in memory by the real file.
struct File {
  sqlite3_file base;
  sqlite3_file* real;
};
// The cast holds only while `base` is the first member of File, since SQLite passes the address of
// that member.
sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

// A write or a sync is about to happen.
void Step() {
  State& s = S();
  {
    std::unique_lock lock(s.mutex);
    // The wait comes before the count, so a held write does not show in Ops() until it is
    // released.
    s.released.wait(lock, [&] { return !s.held; });
  }
  // Counting comes before the operation: with killAt at 3, two operations are done and the third
  // never reaches the disk. Zero means no kill. _exit runs no destructors or exit handlers, so
  // nothing gets tidied up.
  const long n = ++s.ops;
  if (s.killAt > 0 && n == s.killAt) ::_exit(kKilledStatus);
}

// The real file has no methods if its open failed, and then there is nothing to close.
int Close(sqlite3_file* f) { return Real(f)->pMethods ? Real(f)->pMethods->xClose(Real(f)) : SQLITE_OK; }
int Read(sqlite3_file* f, void* p, int n, sqlite3_int64 o) { return Real(f)->pMethods->xRead(Real(f), p, n, o); }
int Write(sqlite3_file* f, const void* p, int n, sqlite3_int64 o) {
  // A failing write returns before Step, so it is neither counted nor held.
  if (const int code = S().failWrites) return code;
  Step();
  return Real(f)->pMethods->xWrite(Real(f), p, n, o);
}
// Truncation does not go through Step: it is not counted, not held, and KillAt cannot land on it.
int Truncate(sqlite3_file* f, sqlite3_int64 size) {
  if (const int code = S().failWrites) return code;
  return Real(f)->pMethods->xTruncate(Real(f), size);
}
int Sync(sqlite3_file* f, int flags) {
  Step();
  return S().skipSyncs ? SQLITE_OK : Real(f)->pMethods->xSync(Real(f), flags);
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) { return Real(f)->pMethods->xFileSize(Real(f), size); }
int Lock(sqlite3_file* f, int l) { return Real(f)->pMethods->xLock(Real(f), l); }
int Unlock(sqlite3_file* f, int l) { return Real(f)->pMethods->xUnlock(Real(f), l); }
int CheckReserved(sqlite3_file* f, int* out) { return Real(f)->pMethods->xCheckReservedLock(Real(f), out); }
int FileControl(sqlite3_file* f, int op, void* arg) { return Real(f)->pMethods->xFileControl(Real(f), op, arg); }
int SectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int Device(sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); }

// Version 1: no shared memory and no memory mapping, which the rollback journal does not need.
const sqlite3_io_methods kMethods = {1,       Close,   Read,          Write,       Truncate,   Sync,   FileSize,
                                     Lock,    Unlock,  CheckReserved, FileControl, SectorSize, Device, nullptr,
                                     nullptr, nullptr, nullptr,       nullptr,     nullptr};

// SQLite allocates szOsFile bytes for `f`, which Install sets to the size of File plus the real
// layer's own size. That is why the real file can start right behind this one.
int Open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
  File* file = reinterpret_cast<File*>(f);
  file->base.pMethods = nullptr;
  file->real = reinterpret_cast<sqlite3_file*>(file + 1);
  // Zeroed so that a null pMethods after xOpen reliably means the real layer has nothing to close.
  std::memset(file->real, 0, static_cast<std::size_t>(S().real->szOsFile));
  const int rc = S().real->xOpen(S().real, name, file->real, flags, outFlags);
  // SQLite calls xClose whenever pMethods is set, even after a failed open, so the shim sets its
  // own only when the real layer did.
  if (file->real->pMethods) file->base.pMethods = &kMethods;
  return rc;
}

int Delete(sqlite3_vfs*, const char* name, int syncDir) {
  State& s = S();
  const long before = s.ops;
  const int rc = s.real->xDelete(s.real, name, syncDir);
  // The hook is copied under the lock and called after it is released, so it may itself call Hold,
  // Reset or OnCommit, which take the same mutex.
  std::function<void(long)> hook;
  {
    std::lock_guard lock(s.mutex);
    // The whole name must match, so `store` has to be spelled exactly as SQLite passes the path.
    if (rc == SQLITE_OK && !s.store.empty() && std::string(name) == s.store + "-journal") hook = s.onCommit;
  }
  // "-journal" has 8 characters; the length test keeps the pointer from starting before a shorter
  // name. Journals of any database count here, not just those of `store`.
  if (rc == SQLITE_OK && std::strlen(name) > 8 && std::strcmp(name + std::strlen(name) - 8, "-journal") == 0)
    ++s.commits;
  if (hook) hook(before);
  return rc;
}

// This and the calls below pass the real layer its own pointer, not the shim's, because its
// methods may read their own data from it.
int Access(sqlite3_vfs*, const char* n, int flags, int* out) { return S().real->xAccess(S().real, n, flags, out); }
int FullPath(sqlite3_vfs*, const char* n, int size, char* out) {
  return S().real->xFullPathname(S().real, n, size, out);
}
void* DlOpen(sqlite3_vfs*, const char* n) { return S().real->xDlOpen(S().real, n); }
void DlError(sqlite3_vfs*, int n, char* out) { S().real->xDlError(S().real, n, out); }
void (*DlSym(sqlite3_vfs*, void* h, const char* n))(void) { return S().real->xDlSym(S().real, h, n); }
void DlClose(sqlite3_vfs*, void* h) { S().real->xDlClose(S().real, h); }
int Randomness(sqlite3_vfs*, int n, char* out) { return S().real->xRandomness(S().real, n, out); }
int Sleep(sqlite3_vfs*, int us) { return S().real->xSleep(S().real, us); }
int CurrentTime(sqlite3_vfs*, double* out) { return S().real->xCurrentTime(S().real, out); }
int LastError(sqlite3_vfs*, int n, char* out) { return S().real->xGetLastError(S().real, n, out); }
int CurrentTime64(sqlite3_vfs*, sqlite3_int64* out) { return S().real->xCurrentTimeInt64(S().real, out); }

}  // namespace

void Install() {
  State& s = S();
  // A second pass would find the shim itself as the default and make it forward to itself without
  // end.
  if (s.real) return;
  s.real = sqlite3_vfs_find(nullptr);
  // Version 2: the real layer's time in milliseconds is all the pager asks beyond version 1.
  s.shim = {2,
            static_cast<int>(sizeof(File)) + s.real->szOsFile,
            s.real->mxPathname,
            nullptr,
            "faultvfs",
            nullptr,
            Open,
            Delete,
            Access,
            FullPath,
            DlOpen,
            DlError,
            DlSym,
            DlClose,
            Randomness,
            Sleep,
            CurrentTime,
            LastError,
            CurrentTime64,
            nullptr,
            nullptr,
            nullptr};
  sqlite3_vfs_register(&s.shim, 1);
}

void Reset() {
  State& s = S();
  s.ops = 0;
  s.commits = 0;
  // Cleared before the hold is lifted below, so a writer that wakes up does not end the process.
  s.killAt = 0;
  s.failWrites = 0;
  s.skipSyncs = false;
  std::lock_guard lock(s.mutex);
  s.held = false;
  s.released.notify_all();
  s.store.clear();
  s.onCommit = nullptr;
}

long Ops() { return S().ops; }
long Commits() { return S().commits; }
void SkipSyncs(bool skip) { S().skipSyncs = skip; }
void DiskFull(bool full) { S().failWrites = full ? SQLITE_FULL : 0; }
// Counts from the last Reset, not from this call; a number already passed never matches.
void KillAt(long n) { S().killAt = n; }

void Hold(bool held) {
  State& s = S();
  // Changed under the mutex so that a writer between its check and its sleep cannot miss the
  // change.
  std::lock_guard lock(s.mutex);
  s.held = held;
  s.released.notify_all();
}

void OnCommit(std::string store, std::function<void(long)> hook) {
  State& s = S();
  // Both are replaced under one lock, so Delete never pairs a new store with an old hook. An empty
  // store switches the hook off.
  std::lock_guard lock(s.mutex);
  s.store = std::move(store);
  s.onCommit = std::move(hook);
}

}  // namespace faultvfs
