// The ball grid's finding half: cells, pairs, walls and the contact cache. The rows are in
// ball_rows.cpp.
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>

#include <algorithm>
#include <cmath>

#include "engine/physics/detail/ball_contacts.hpp"
#include "engine/physics/detail/bt_math.hpp"
#include "engine/physics/detail/contact_algorithms.hpp"
#include "engine/physics/detail/pair_set.hpp"

namespace engine::physics_detail {

namespace {

// Grid cells are packed into one key, 21 bits an axis, so a neighbour is the key plus an offset.
constexpr int kCellBits = 21;
constexpr std::int64_t kCellMid = std::int64_t(1) << (kCellBits - 1);

std::uint64_t CellKey(const Vector3& p, float inverseSize) {
  auto axis = [&](float v) {
    // Far or broken coordinates land in the outermost cells, which keep a neighbour on each side.
    const float c = std::clamp(v * inverseSize, float(-(kCellMid - 4)), float(kCellMid - 4));
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(std::floor(c)) + kCellMid);
  };
  return (axis(p.x) << (2 * kCellBits)) | (axis(p.y) << kCellBits) | axis(p.z);
}

constexpr std::int64_t Offset(int dx, int dy, int dz) {
  return (std::int64_t(dx) << (2 * kCellBits)) + (std::int64_t(dy) << kCellBits) + dz;
}

// The 13 neighbour cells "after" a cell; with the cell itself every pair of neighbouring cells
// is visited once.
constexpr std::array<std::int64_t, 13> kForward = {
    Offset(0, 0, 1),  Offset(0, 1, -1), Offset(0, 1, 0),  Offset(0, 1, 1),  Offset(1, -1, -1),
    Offset(1, -1, 0), Offset(1, -1, 1), Offset(1, 0, -1), Offset(1, 0, 0),  Offset(1, 0, 1),
    Offset(1, 1, -1), Offset(1, 1, 0),  Offset(1, 1, 1),
};

std::uint32_t Bucket(std::uint64_t cell, int shift) {
  return static_cast<std::uint32_t>((cell * 0x9E3779B97F4A7C15ull) >> shift);
}

// Bullet's breaking threshold for a sphere: its bounding disc (half the diagonal of the box
// around it) times the global factor.
float BreakingThreshold(float radius) { return 1.7320508f * radius * gContactBreakingThreshold; }

// Work split: fixed sizes, so the chunks (and the merged order) are the same on any number of
// threads.
constexpr std::size_t kBallChunk = 64;   // spheres searched by one task
constexpr std::size_t kWallChunk = 128;  // wall candidates tested by one task

}  // namespace

void BallContacts::Begin(std::size_t bodies) {
  balls_.clear();
  largest_ = 0.f;
  if (bodies <= reservedFor_) return;
  reservedFor_ = std::max<std::size_t>(bodies, 2 * reservedFor_);
  const std::size_t n = reservedFor_ + 1;
  // A ball touches up to a dozen of its size; a crowd averages under four contacts each.
  const std::size_t contacts = 8 * n;
  balls_.reserve(n);
  positions_.reserve(n);
  spheres_.reserve(n);
  cellOf_.reserve(n);
  std::size_t buckets = 64;
  while (buckets < 2 * n) buckets *= 2;
  bucketStart_.reserve(buckets + 1);
  movers_.reserve(n + 1);
  colours_.reserve(n + 1);
  solverBodies_.reserve(n);
  sharedBalls_.reserve(n);
  starts_.reserve(n + 1);
  colourStart_.reserve(kColours + 1);
  sweepChunks_.reserve(contacts / (kLanes * kChunkBatches) + kColours + 1);
  for (auto& c : contacts_) c.reserve(contacts);
  previous_.reserve(contacts);
  previousStart_.reserve(2 * n + 64);
  neighbours_.reserve(2 * contacts);
  walls_.reserve(contacts);
  order_.reserve(contacts);
  sorted_.reserve(contacts);
  colourOf_.reserve(contacts);
  // A batch per row at worst.
  batches_.resize(contacts);
  chunks_.resize(std::max(n / kBallChunk, contacts / kWallChunk) + 2);
  for (ChunkOut& c : chunks_) {
    c.contacts.reserve(8 * kBallChunk);
    c.neighbours.reserve(12 * kBallChunk);
  }
}

void BallContacts::Find(const std::array<std::uint32_t, 32>& layerMasks) {
  current_ ^= 1;
  contacts_[current_].clear();
  neighbours_.clear();
  walls_.clear();
  solving_ = false;
  IndexPrevious();
  const std::size_t n = balls_.size();
  pending_ = n > 0;
  positions_.resize(n);
  spheres_.resize(n);
  cellOf_.resize(n);
  // A cell as wide as the largest pair reach: touching balls lie in the same or neighbouring cells.
  const float inverseCell = 1.f / (2.f * largest_ + kSphereReach);
  jobs_->For(n, kBallSpan, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      positions_[i] = FromBt(balls_[i].body->getWorldTransform().getOrigin());
      cellOf_[i] = CellKey(positions_[i], inverseCell);
    }
  });
  if (n < 2) return;

  int bits = 6;
  while ((std::size_t(1) << bits) < 2 * n) ++bits;
  const std::uint32_t buckets = 1u << bits;
  const int shift = 64 - bits;
  bucketStart_.assign(buckets + 1, 0);
  for (std::size_t i = 0; i < n; ++i) ++bucketStart_[Bucket(cellOf_[i], shift) + 1];
  for (std::uint32_t k = 0; k < buckets; ++k) bucketStart_[k + 1] += bucketStart_[k];
  // Counting sort, stable: each bucket lists its balls in ball order, next to each other.
  for (std::size_t i = 0; i < n; ++i) {
    const BallInfo& b = balls_[i];
    Sphere& s = spheres_[bucketStart_[Bucket(cellOf_[i], shift)]++];
    s.position = positions_[i];
    s.radius = b.radius;
    s.cell = cellOf_[i];
    s.ball = static_cast<std::int32_t>(i);
    s.layerBit = b.layerBit;
    s.mask = layerMasks[static_cast<std::size_t>(b.layer)];
  }
  for (std::uint32_t k = buckets; k > 0; --k) bucketStart_[k] = bucketStart_[k - 1];
  bucketStart_[0] = 0;

  const std::size_t chunks = (n + kBallChunk - 1) / kBallChunk;
  jobs_->Tasks(chunks, [&](std::size_t k) {
    ChunkOut& out = chunks_[k];
    out.contacts.clear();
    out.neighbours.clear();
    Search(k * kBallChunk, std::min(n, (k + 1) * kBallChunk), shift, out);
  });
  Merge(chunks_, chunks, true);
}

void BallContacts::Search(std::size_t begin, std::size_t end, int shift, ChunkOut& out) const {
  for (std::size_t i = begin; i < end; ++i) {
    const Sphere& s = spheres_[i];
    const std::uint32_t own = Bucket(s.cell, shift);
    for (std::uint32_t k = static_cast<std::uint32_t>(i) + 1; k < bucketStart_[own + 1]; ++k) {
      if (spheres_[k].cell == s.cell) Consider(s, spheres_[k], out);
    }
    for (const std::int64_t off : kForward) {
      const std::uint64_t cell = s.cell + static_cast<std::uint64_t>(off);
      const std::uint32_t bucket = Bucket(cell, shift);
      for (std::uint32_t k = bucketStart_[bucket]; k < bucketStart_[bucket + 1]; ++k) {
        if (spheres_[k].cell == cell) Consider(s, spheres_[k], out);
      }
    }
  }
}

void BallContacts::Consider(const Sphere& s, const Sphere& t, ChunkOut& out) const {
  const Vector3 d = s.position - t.position;
  const float radii = s.radius + t.radius;
  const float reach = radii + kSphereReach;
  const float d2 = glm::dot(d, d);
  if (!(d2 <= reach * reach) || (s.mask & t.layerBit) == 0) return;
  out.neighbours.emplace_back(s.ball, t.ball);
  const float length = std::sqrt(d2);
  const float gap = length - radii;
  const float breaking = BreakingThreshold(std::min(s.radius, t.radius));
  if (gap > breaking) return;
  const Vector3 normal = length > SIMD_EPSILON ? d / length : Vector3(0.f, 1.f, 0.f);
  const Vector3 onB = t.position + normal * t.radius;
  Touch(out, s.ball, t.ball, nullptr, normal, onB + normal * (gap * 0.5f), gap, breaking);
}

// A contact starts when the surfaces touch and lasts while the gap stays under the breaking
// threshold; one that lasts keeps its impulse for the warm start.
void BallContacts::Touch(ChunkOut& out, std::int32_t a, std::int32_t b, const WallInfo* wall, Vector3 normal,
                         Vector3 point, float gap, float breaking) const {
  if (gap > breaking) return;
  const BallInfo& A = balls_[static_cast<std::size_t>(a)];
  std::int32_t owner = A.colliderSlot;
  std::uint32_t other = 0;
  std::uint64_t key = 0;
  if (wall) {
    other = wall->colliderId;
    key = PairKey(A.colliderId, wall->colliderId);
  } else {
    const BallInfo& B = balls_[static_cast<std::size_t>(b)];
    key = PairKey(A.colliderId, B.colliderId);
    owner = A.colliderId < B.colliderId ? A.colliderSlot : B.colliderSlot;
    other = A.colliderId < B.colliderId ? B.colliderId : A.colliderId;
  }
  const PreviousContact* old = Previous(owner, other);
  if (!old && gap > 0.f) return;
  BallContact& c = out.contacts.emplace_back();
  c.key = key;
  c.a = a;
  c.b = b;
  if (wall) c.wall = *wall;
  c.normal = normal;
  c.point = point;
  c.gap = gap;
  c.impulse = old ? old->impulse : 0.f;
  c.ownerSlot = owner;
  c.otherId = other;
  c.fresh = !old;
}

// The last step's contacts under their owners' collider slots: a counting sort, stable.
void BallContacts::IndexPrevious() {
  const std::vector<BallContact>& last = contacts_[current_ ^ 1];
  std::size_t slots = 0;
  for (const BallContact& c : last) slots = std::max(slots, static_cast<std::size_t>(c.ownerSlot) + 1);
  previousStart_.assign(slots + 1, 0);
  for (const BallContact& c : last) ++previousStart_[static_cast<std::size_t>(c.ownerSlot) + 1];
  for (std::size_t k = 0; k < slots; ++k) previousStart_[k + 1] += previousStart_[k];
  previous_.resize(last.size());
  for (const BallContact& c : last) previous_[previousStart_[static_cast<std::size_t>(c.ownerSlot)]++] = {c.otherId, c.impulse};
  for (std::size_t k = slots; k > 0; --k) previousStart_[k] = previousStart_[k - 1];
  previousStart_[0] = 0;
}

const BallContacts::PreviousContact* BallContacts::Previous(std::int32_t ownerSlot, std::uint32_t otherId) const {
  const std::size_t slot = static_cast<std::size_t>(ownerSlot);
  if (slot + 1 >= previousStart_.size()) return nullptr;
  for (std::uint32_t k = previousStart_[slot]; k < previousStart_[slot + 1]; ++k) {
    if (previous_[k].otherId == otherId) return &previous_[k];
  }
  return nullptr;
}

// Appends what the chunks found to this step's lists, in chunk order: each chunk's place first,
// then the copies side by side.
void BallContacts::Merge(std::span<ChunkOut> chunks, std::size_t count, bool neighbours) {
  std::vector<BallContact>& all = contacts_[current_];
  std::size_t contactsAt = all.size(), neighboursAt = neighbours_.size();
  for (std::size_t k = 0; k < count; ++k) {
    chunks[k].contactsAt = contactsAt;
    chunks[k].neighboursAt = neighboursAt;
    contactsAt += chunks[k].contacts.size();
    if (neighbours) neighboursAt += chunks[k].neighbours.size();
  }
  all.resize(contactsAt);
  neighbours_.resize(neighboursAt);
  jobs_->Tasks(count, [&](std::size_t k) {
    const ChunkOut& c = chunks[k];
    std::copy(c.contacts.begin(), c.contacts.end(), all.begin() + static_cast<std::ptrdiff_t>(c.contactsAt));
    if (neighbours) {
      std::copy(c.neighbours.begin(), c.neighbours.end(), neighbours_.begin() + static_cast<std::ptrdiff_t>(c.neighboursAt));
    }
  });
}

void BallContacts::FindWalls() {
  const std::size_t count = walls_.size();
  const std::size_t chunks = (count + kWallChunk - 1) / kWallChunk;
  jobs_->Tasks(chunks, [&](std::size_t k) {
    ChunkOut& out = chunks_[k];
    out.contacts.clear();
    for (std::size_t i = k * kWallChunk; i < std::min(count, (k + 1) * kWallChunk); ++i) {
      const auto& [ball, wall] = walls_[i];
      const BallInfo& info = balls_[static_cast<std::size_t>(ball)];
      const btVector3 center = ToBt(positions_[static_cast<std::size_t>(ball)]);
      const btCollisionShape* shape = wall.object->getCollisionShape();
      btVector3 normal, onWall;
      btScalar gap = 0;
      // Bullet keeps the smaller of the two shapes' thresholds: a bounding disc each.
      btScalar disc = 0;
      if (shape->getShapeType() == BOX_SHAPE_PROXYTYPE) {
        const btVector3 half = static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin();
        if (!SphereBoxContact(center, info.radius, wall.object->getWorldTransform(), half, kSphereReach, normal, onWall,
                              gap)) {
          continue;
        }
        disc = half.length();
      } else if (shape->getShapeType() == SPHERE_SHAPE_PROXYTYPE) {
        const btScalar radius = static_cast<const btSphereShape*>(shape)->getRadius();
        const btVector3 d = center - wall.object->getWorldTransform().getOrigin();
        const btScalar length = d.length();
        if (!(length <= info.radius + radius + kSphereReach)) continue;
        normal = length > SIMD_EPSILON ? d / length : btVector3(0, 1, 0);
        onWall = wall.object->getWorldTransform().getOrigin() + normal * radius;
        gap = length - info.radius - radius;
        disc = btScalar(1.7320508) * radius;
      } else {
        continue;
      }
      const float breaking = std::min(BreakingThreshold(info.radius), float(disc * gContactBreakingThreshold));
      Touch(out, ball, -1, &wall, FromBt(normal), FromBt(onWall + normal * (gap * 0.5f)), gap, breaking);
    }
  });
  Merge(chunks_, chunks, false);
  walls_.clear();
}

}  // namespace engine::physics_detail
