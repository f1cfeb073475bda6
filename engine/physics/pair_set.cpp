/*
 * Hash set with linear probing, in which a slot is filled only if its stamp matches the current
 * generation. Begin therefore empties it by advancing one number, and a stale slot ends a search.
 */
#include "engine/physics/detail/pair_set.hpp"

namespace engine::physics_detail {

namespace {
std::uint64_t Mix(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdull;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ull;
  x ^= x >> 33;
  return x;
}
}  // namespace

// The size stays a power of two, as masking the hash requires.
PairSet::PairSet() : slots_(4096) {}

void PairSet::Begin() {
  ++gen_;
  count_ = 0;
}

bool PairSet::Insert(std::uint64_t key, std::int32_t index) {
  // At most half the slots fill, so probing always meets a stale one and ends. 4096 slots take
  // 2048 keys; the next insert doubles them.
  if ((count_ + 1) * 2 > slots_.size()) Grow();
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = Mix(key) & mask;; i = (i + 1) & mask) {
    Slot& s = slots_[i];
    if (s.gen != gen_) {
      s = {key, gen_, index};
      ++count_;
      return true;
    }
    if (s.key == key) return false;
  }
}

std::int32_t PairSet::Find(std::uint64_t key) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = Mix(key) & mask;; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    if (s.gen != gen_) return -1;
    if (s.key == key) return s.index;
  }
}

void PairSet::Reserve(std::size_t count) {
  while (count * 2 > slots_.size()) Grow();
}

void PairSet::Grow() {
  std::vector<Slot> old(slots_.size() * 2);
  old.swap(slots_);
  const std::uint32_t gen = gen_;
  count_ = 0;
  for (const Slot& s : old) {
    if (s.gen == gen) Insert(s.key, s.index);
  }
}

}  // namespace engine::physics_detail
