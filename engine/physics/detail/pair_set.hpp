#pragma once
// A set of collider pairs, keyed by the two collider ids, each with an index beside it. A
// generation stamp empties it without clearing, so two of these alternating make "present in
// the previous step" a lookup.
#include <cstdint>
#include <vector>

namespace engine::physics_detail {

// Order-free key of two collider ids.
inline std::uint64_t PairKey(std::uint32_t a, std::uint32_t b) {
  if (a > b) {
    const std::uint32_t t = a;
    a = b;
    b = t;
  }
  return (std::uint64_t(a) << 32) | b;
}

class PairSet {
 public:
  PairSet();
  void Begin();
  // Room for `count` keys without growing.
  void Reserve(std::size_t count);
  // True when newly added this generation; a key already there keeps its index.
  bool Insert(std::uint64_t key, std::int32_t index = 0);
  bool Contains(std::uint64_t key) const { return Find(key) >= 0; }
  // The index stored with the key, or -1.
  std::int32_t Find(std::uint64_t key) const;
  std::size_t size() const { return count_; }

 private:
  struct Slot {
    std::uint64_t key = 0;
    std::uint32_t gen = 0;
    std::int32_t index = 0;
  };
  void Grow();
  std::vector<Slot> slots_;
  std::uint32_t gen_ = 1;
  std::size_t count_ = 0;
};

}  // namespace engine::physics_detail
