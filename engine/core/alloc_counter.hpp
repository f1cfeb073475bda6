#pragma once
// Counts heap allocations made through operator new, so benchmarks, tests and the run report
// can prove that a stretch of frames allocates nothing.
#include <cstddef>
#include <cstdint>

namespace engine {

std::uint64_t AllocationCount();

// From now on the calling thread's allocations are not counted: for helper threads whose work
// runs beside the frames, not in them (the preferences writer), so they never show as the frame's.
void StopCountingThisThread();

// malloc and free that count like operator new, for libraries with an allocation hook of their
// own (Bullet's btAlignedAllocSetCustom, libcurl's curl_global_init_mem), so their allocations show
// up in the same count.
void* CountingMalloc(std::size_t n);
void CountingFree(void* p);
// And the rest of the C family, for libraries that take all of them (libcurl).
void* CountingRealloc(void* p, std::size_t n);
void* CountingCalloc(std::size_t count, std::size_t size);
char* CountingStrdup(const char* text);

// Allocations per frame, step or run for the benchmarks' counters (0 when nothing ran).
inline double AllocationsPer(double allocations, double units) { return units > 0 ? allocations / units : 0.0; }

// Allocations since construction.
class AllocationScope {
 public:
  AllocationScope() : start_(AllocationCount()) {}
  std::uint64_t count() const { return AllocationCount() - start_; }

 private:
  std::uint64_t start_;
};

}  // namespace engine
