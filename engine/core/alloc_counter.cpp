/*
 * Replaces the program's global operator new and delete with versions built on malloc and free
 * that count each allocation. The C-style functions feed the same counter for libraries that take
 * allocation hooks. The count only goes up: frees leave it alone, and a request is counted before
 * its outcome is known. A thread that opts out still allocates the same way, just uncounted.
 */
#include "engine/core/alloc_counter.hpp"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {
// Relaxed order is enough, as the total guards no other data.
std::atomic<std::uint64_t> g_allocations{0};
// Each thread has its own flag and starts out counted.
thread_local bool t_uncounted = false;

void* CountedAlloc(std::size_t n) {
  if (!t_uncounted) g_allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would look like a failure here.
  if (n == 0) n = 1;
  if (void* p = std::malloc(n)) return p;
  throw std::bad_alloc();
}
void* CountedAllocAligned(std::size_t n, std::align_val_t al) {
  if (!t_uncounted) g_allocations.fetch_add(1, std::memory_order_relaxed);
  std::size_t a = static_cast<std::size_t>(al);
  // Rounds up to a multiple of the alignment, as aligned_alloc expects: 40 bytes at 32 become 64.
  std::size_t size = (n + a - 1) / a * a;
  if (void* p = std::aligned_alloc(a, size ? size : a)) return p;
  throw std::bad_alloc();
}
}  // namespace

namespace engine {
std::uint64_t AllocationCount() { return g_allocations.load(std::memory_order_relaxed); }
void StopCountingThisThread() { t_uncounted = true; }

void* CountingMalloc(std::size_t n) {
  if (!t_uncounted) g_allocations.fetch_add(1, std::memory_order_relaxed);
  // C callers get null on failure, not an exception.
  return std::malloc(n ? n : 1);
}
void CountingFree(void* p) { std::free(p); }
void* CountingRealloc(void* p, std::size_t n) {
  // Counts one per call, even if the block is resized in place.
  if (!t_uncounted) g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::realloc(p, n);
}
void* CountingCalloc(std::size_t count, std::size_t size) {
  if (!t_uncounted) g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::calloc(count, size);
}
char* CountingStrdup(const char* text) {
  if (!t_uncounted) g_allocations.fetch_add(1, std::memory_order_relaxed);
  return strdup(text);
}
}  // namespace engine

void* operator new(std::size_t n) { return CountedAlloc(n); }
void* operator new[](std::size_t n) { return CountedAlloc(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  // CountedAlloc reports failure by throwing, which must not leave a noexcept function.
  try {
    return CountedAlloc(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return CountedAlloc(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(std::size_t n, std::align_val_t al) { return CountedAllocAligned(n, al); }
void* operator new[](std::size_t n, std::align_val_t al) { return CountedAllocAligned(n, al); }
// Memory from malloc and from aligned_alloc both goes back through free, so all the delete forms
// are alike.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
