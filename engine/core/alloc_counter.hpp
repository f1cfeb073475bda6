#pragma once
// Counts heap allocations made through operator new, so benchmarks, tests and the run report
// can prove that a stretch of frames allocates nothing.
#include <cstdint>

namespace engine {

std::uint64_t AllocationCount();

// Allocations since construction.
class AllocationScope {
 public:
  AllocationScope() : start_(AllocationCount()) {}
  std::uint64_t count() const { return AllocationCount() - start_; }

 private:
  std::uint64_t start_;
};

}  // namespace engine
