// The balls' finding half: who wakes, the moving balls' grid, their contacts with each other
// and with Bullet's colliders, trigger candidates, and the contact cache. The rows are in
// ball_rows.cpp.
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/physics/detail/balls.hpp"
#include "engine/physics/detail/bt_math.hpp"
#include "engine/physics/detail/contact_algorithms.hpp"
#include "engine/physics/detail/world_impl.hpp"

namespace engine::physics_detail {

namespace {

// Bullet's breaking threshold for a sphere: its bounding disc (half the diagonal of the box
// around it) times the global factor.
float BreakingThreshold(float radius) { return 1.7320508f * radius * gContactBreakingThreshold; }

// Faster than this (units a second, relative) a sphere can be deep in a box by the next step.
constexpr float kFastSpeed = 5.f;

bool Overlap(const Vector3& p, float reach, const Vector3& min, const Vector3& max) {
  return p.x + reach >= min.x && p.x - reach <= max.x && p.y + reach >= min.y && p.y - reach <= max.y &&
         p.z + reach >= min.z && p.z - reach <= max.z;
}

}  // namespace

std::size_t Balls::contactCount() const {
  std::size_t n = bodyContacts_.size();
  for (std::size_t r = 0; r < regionCount_; ++r) n += regions_[r].contacts.size();
  return n;
}

void Balls::Find(const World& world, float dt, std::span<const BallObject> objects,
                 std::vector<std::pair<const Proxy*, const Proxy*>>& triggerCandidates) {
  objects_ = objects;
  dt_ = dt;
  ++step_;
  pending_ = solving_ = false;
  carried_.clear();
  RefreshLive();
  Wakes(world);
  WakeIslands();
  RefreshLive();  // the sleeping grid, without the woken

  // This step's moving balls sorted into the grid, and the last step's contacts indexed for the
  // contact cache: neither reads what the other writes, so a worker indexes while this thread
  // sorts.
  jobs_->Tasks(2, [&](std::size_t task) { task == 0 ? SortMoving() : IndexPrevious(); });
  const std::size_t n = grid_.size();
  world_ = &world;
  GatherAsleep(world, triggerCandidates);
  MakeRegions();
  movers_.resize(n + regionCount_);
  starts_.resize(n);
  for (std::size_t r = 0; r < regionCount_; ++r) {
    Mover& idle = movers_[static_cast<std::size_t>(regions_[r].idle)];
    idle = Mover{};
  }
  RunSlabs(1, false, [&](Region& r, std::uint32_t) { SearchRegion(r); });
  bodyContacts_.clear();
  for (std::size_t r = 0; r < regionCount_; ++r) {
    const Region& region = regions_[r];
    bodyContacts_.insert(bodyContacts_.end(), region.bodyContacts.begin(), region.bodyContacts.end());
    triggerCandidates.insert(triggerCandidates.end(), region.triggers.begin(), region.triggers.end());
  }
  Islands();
  pending_ = std::find(stepping_.begin(), stepping_.end(), 1) != stepping_.end();
  coupled_ = false;
  for (const BallContact& c : bodyContacts_) coupled_ = coupled_ || stepping_[static_cast<std::size_t>(c.a)];
}

// The moving balls (live and awake) in grid order.
void Balls::SortMoving() {
  points_.clear();
  scratchSlots_.clear();
  float largest = 0.f;
  bool anyResting = false;
  for (const std::int32_t slot : live_) {
    const Ball& b = at(slot);
    if (b.activity == BallActivity::Sleeping) continue;
    scratchSlots_.push_back(slot);
    points_.emplace_back(b.position, b.radius);
    largest = std::max(largest, b.radius);
    anyResting = anyResting || b.activity == BallActivity::WantsSleep;
  }
  grid_.Build(points_, 2.f * largest + kSphereReach);
  const std::size_t n = grid_.size();
  order_.resize(n);
  entries_.resize(n);  // each slab fills its own (SearchRegion), and its copy of the next one's edge
  edge_.resize(n);
  stepping_.assign(n, 1);
  const auto sorted = grid_.order();
  for (std::size_t k = 0; k < n; ++k) order_[k] = scratchSlots_[sorted[k]];
  anyResting_ = anyResting;
  largest_ = largest;
}

// Sleeping islands that moving things reach: by moving balls, by moving dynamic bodies (which
// join their island) and by kinematic bodies (which wake the ball they touch).
void Balls::Wakes(const World& world) {
  if (sleeping_.empty()) return;
  const float largest = largestAsleep_;
  auto reach = [&](const Vector3& min, const Vector3& max, const Proxy& other, bool touchWakesBall) {
    sleepGrid_.ForEachInBox(min - Vector3(largest + kSphereReach), max + Vector3(largest + kSphereReach), [&](std::size_t k) {
      const Vector4& p = sleepGrid_.point(k);
      if (!Overlap(Vector3(p), p.w + kSphereReach, min, max)) return;
      const std::int32_t slot = sleeping_[sleepGrid_.order()[k]];
      Ball& b = at(slot);
      if (b.activity != BallActivity::Sleeping || !world.Allowed(*b.proxy, other)) return;
      if (touchWakesBall) {
        Wake(slot);
      } else {
        waking_.push_back(b.island);
      }
    });
  };
  for (const std::int32_t slot : live_) {
    const Ball& b = at(slot);
    if (b.activity != BallActivity::Active) continue;
    const Vector3 r(b.radius);
    reach(b.position - r, b.position + r, *b.proxy, false);
  }
  for (const BallObject& o : objects_) {
    if (o.kind == ObjectKind::Kinematic) reach(o.min, o.max, *o.proxy, true);
    if (o.kind == ObjectKind::Dynamic && o.body->getActivationState() == ACTIVE_TAG) reach(o.min, o.max, *o.proxy, false);
  }
}

// The last step's contacts (and those of islands just woken) under their owners' ball slots:
// a counting sort, stable. A slab's contacts are read in the copy its motion made of them (a
// sixth of their size, written by the thread that solved them); a slab that did not move has
// none.
void Balls::IndexPrevious() {
  auto each = [&](auto&& f) {
    for (const Dormant& c : carried_) f(c.owner, c.otherId, c.impulse);
    for (std::size_t r = 0; r < regionCount_; ++r) {
      const Region& region = regions_[r];
      if (region.keptIn == step_ - 1) {
        for (const Kept& c : region.kept) f(c.owner, c.otherId, c.impulse);
      } else {
        for (const BallContact& c : region.contacts) f(c.owner, c.otherId, c.impulse);
      }
    }
    for (const BallContact& c : bodyContacts_) f(c.owner, c.otherId, c.impulse);
  };
  const std::size_t slots = balls_.size();
  previousStart_.assign(slots + 1, 0);
  std::size_t count = 0;
  each([&](std::int32_t owner, std::uint32_t, float) {
    ++previousStart_[static_cast<std::size_t>(owner) + 1];
    ++count;
  });
  for (std::size_t k = 0; k < slots; ++k) previousStart_[k + 1] += previousStart_[k];
  previous_.resize(count);
  each([&](std::int32_t owner, std::uint32_t otherId, float impulse) {
    previous_[previousStart_[static_cast<std::size_t>(owner)]++] = {otherId, impulse};
  });
  for (std::size_t k = slots; k > 0; --k) previousStart_[k] = previousStart_[k - 1];
  previousStart_[0] = 0;
  carried_.clear();
}

const Balls::Previous* Balls::FindPrevious(std::int32_t owner, std::uint32_t otherId) const {
  const std::size_t slot = static_cast<std::size_t>(owner);
  for (std::uint32_t k = previousStart_[slot]; k < previousStart_[slot + 1]; ++k) {
    if (previous_[k].otherId == otherId) return &previous_[k];
  }
  return nullptr;
}

// Triggers against sleeping balls: a trigger that moves over a sleeping heap meets it.
void Balls::GatherAsleep(const World& world, std::vector<std::pair<const Proxy*, const Proxy*>>& triggerCandidates) {
  if (sleeping_.empty()) return;
  for (const BallObject& o : objects_) {
    if (o.kind != ObjectKind::Trigger) continue;
    sleepGrid_.ForEachInBox(o.min - Vector3(largestAsleep_), o.max + Vector3(largestAsleep_), [&](std::size_t k) {
      const Vector4& p = sleepGrid_.point(k);
      if (!Overlap(Vector3(p), p.w, o.min, o.max)) return;
      const Ball& b = at(sleeping_[sleepGrid_.order()[k]]);
      if (world.Allowed(*b.proxy, *o.proxy)) triggerCandidates.emplace_back(b.proxy, o.proxy);
    });
  }
}

// A slab's balls against every collider of Bullet's near them: trigger pairs are noted for the
// world, the others become candidates of their ball, in the colliders' order.
void Balls::GatherObjects(Region& r) {
  r.triggers.clear();
  r.scratch.clear();
  r.touched.clear();
  const std::size_t n = r.end - r.begin;
  r.candidateStart.assign(n + 1, 0);
  if (n == 0) return;
  // The slab's bounds, grown by the reach of a contact.
  Vector3 lo(grid_.point(r.begin)), hi(lo);
  float largest = 0.f;
  for (std::uint32_t k = r.begin; k < r.end; ++k) {
    const Vector4& p = grid_.point(k);
    lo = glm::min(lo, Vector3(p));
    hi = glm::max(hi, Vector3(p));
    largest = std::max(largest, p.w);
  }
  const Vector3 grow(largest + kSphereReach);
  lo -= grow;
  hi += grow;
  for (std::size_t i = 0; i < objects_.size(); ++i) {
    const BallObject& o = objects_[i];
    if (o.min.x > hi.x || o.max.x < lo.x || o.min.y > hi.y || o.max.y < lo.y || o.min.z > hi.z || o.max.z < lo.z) continue;
    const bool trigger = o.kind == ObjectKind::Trigger;
    // A trigger's pairs are its overlaps; solids reach a little further, as contacts last.
    const float margin = trigger ? 0.f : kSphereReach;
    grid_.ForEachInBox(o.min - grow, o.max + grow, r.firstLayer, r.endLayer, [&](std::size_t k) {
      const Vector4& p = grid_.point(k);
      if (!Overlap(Vector3(p), p.w + margin, o.min, o.max)) return;
      const Proxy* ball = entries_[k].proxy;
      if (!world_->Allowed(*ball, *o.proxy)) return;
      if (trigger) {
        r.triggers.emplace_back(ball, o.proxy);
        return;
      }
      r.scratch.push_back({static_cast<std::int32_t>(k), static_cast<std::int32_t>(i)});
      if (o.kind == ObjectKind::Dynamic) r.touched.emplace_back(o.body, static_cast<std::int32_t>(k));
    });
  }
  // By ball, keeping the colliders' order: a counting sort.
  for (const Candidate& c : r.scratch) ++r.candidateStart[static_cast<std::size_t>(c.ball) - r.begin + 1];
  for (std::size_t k = 0; k < n; ++k) r.candidateStart[k + 1] += r.candidateStart[k];
  r.candidates.resize(r.scratch.size());
  for (const Candidate& c : r.scratch) r.candidates[r.candidateStart[static_cast<std::size_t>(c.ball) - r.begin]++] = c;
  for (std::size_t k = n; k > 0; --k) r.candidateStart[k] = r.candidateStart[k - 1];
  r.candidateStart[0] = 0;
}

// Slabs of whole layers, of about kBallsPerRegion balls each: from the positions alone.
void Balls::MakeRegions() {
  const std::size_t n = grid_.size();
  const std::size_t wanted = std::clamp<std::size_t>(n / kBallsPerRegion, 1, kMaxRegions);
  const std::uint32_t target = static_cast<std::uint32_t>((n + wanted - 1) / wanted);
  regionCount_ = 0;
  std::uint32_t first = 0;
  const std::uint32_t layers = grid_.layers();
  for (std::uint32_t layer = 1; layer <= layers; ++layer) {
    const std::uint32_t count = grid_.layerBegin(layer) - grid_.layerBegin(first);
    if (layer < layers && (count < target || regionCount_ + 1 == wanted)) continue;
    Region& r = regions_[regionCount_];
    r.firstLayer = first;
    r.endLayer = layer;
    r.begin = grid_.layerBegin(first);
    r.end = grid_.layerBegin(layer);
    r.idle = static_cast<std::int32_t>(n + regionCount_);
    ++regionCount_;
    first = layer;
  }
  CutBlocks();
}

// A slab's own balls: their movers, their contacts with objects, then with the balls after them.
void Balls::SearchRegion(Region& r) {
  // Its balls' entries, made by the thread that searches them (they read the balls' lines that
  // thread moved last step), and those of the next slab's first layer, which its pairs reach
  // before that slab may have made them.
  for (std::uint32_t k = r.begin; k < r.end; ++k) entries_[k] = EntryOf(k);
  const std::uint32_t edgeEnd = r.endLayer < grid_.layers() ? grid_.layerBegin(r.endLayer + 1) : r.end;
  for (std::uint32_t k = r.end; k < edgeEnd; ++k) edge_[k] = EntryOf(k);
  r.contacts.clear();
  r.bodyContacts.clear();
  r.neighbours.clear();
  GatherObjects(r);
  for (std::uint32_t k = r.begin; k < r.end; ++k) {
    const Ball& b = at(order_[k]);
    Mover& m = movers_[k];
    m = Mover{{0.f, 0.f, 0.f, b.invMass}, {0.f, 0.f, 0.f, b.invInertia}};
    Start& s = starts_[k];
    s.bare = b.velocity;
    s.velocity = b.velocity + (b.force * b.invMass + b.gravity) * dt_;
    s.spin = b.spin;
    s.spinWithTorque = b.spin + b.torque * (b.invInertia * dt_);
    for (std::uint32_t c = r.candidateStart[k - r.begin]; c < r.candidateStart[k - r.begin + 1]; ++c) {
      ObjectContact(r, static_cast<std::int32_t>(k), r.candidates[c].object);
    }
  }
  r.objectContacts = r.contacts.size();
  // Each ball against the runs of balls near it, four at a time: most are a little too far.
  const Vector4* points = grid_.points();
  grid_.ForEachNearPair(r.firstLayer, r.endLayer, [&](std::uint32_t i, std::uint32_t begin, std::uint32_t end) {
    const Vector4& p = points[i];
    const Lanes px = Splat(p.x), py = Splat(p.y), pz = Splat(p.z), reachP = Splat(p.w + kSphereReach);
    for (std::uint32_t j = begin; j < end; j += 4) {
      Lanes x, y, z, w;
      __builtin_memcpy(&x, &points[j], sizeof(Lanes));
      __builtin_memcpy(&y, &points[j + 1], sizeof(Lanes));
      __builtin_memcpy(&z, &points[j + 2], sizeof(Lanes));
      __builtin_memcpy(&w, &points[j + 3], sizeof(Lanes));
      Transpose(x, y, z, w);
      const Lanes dx = px - x, dy = py - y, dz = pz - z, reach = reachP + w;
      unsigned near = Bits(dx * dx + dy * dy + dz * dz <= reach * reach);
      if (end - j < 4) near &= (1u << (end - j)) - 1u;
      for (; near; near &= near - 1) Pair(r, i, j + static_cast<std::uint32_t>(std::countr_zero(near)));
    }
  });
  r.fresh.clear();
  for (std::size_t i = 0; i < r.contacts.size(); ++i) {
    if (r.contacts[i].fresh) r.fresh.push_back(static_cast<std::uint32_t>(i));
  }
}

Balls::Entry Balls::EntryOf(std::uint32_t k) const {
  const std::int32_t slot = order_[k];
  const Ball& b = at(slot);
  return {b.layerBit, world_->layerMasks[static_cast<std::size_t>(b.layer)], b.colliderId, slot,
          b.radius, b.friction, b.restitution, b.proxy};
}

// Two balls within reach of each other: neighbours (for the islands), and a contact while they
// touch or did.
void Balls::Pair(Region& r, std::uint32_t i, std::uint32_t j) {
  const Entry& ei = entries_[i];
  const Entry& ej = j < r.end ? entries_[j] : edge_[j];
  if ((ei.mask & ej.layerBit) == 0) return;
  // Islands are only looked for when a ball may fall asleep.
  if (anyResting_) r.neighbours.emplace_back(static_cast<std::int32_t>(i), static_cast<std::int32_t>(j));
  const Vector4& p = grid_.point(i);
  const Vector4& q = grid_.point(j);
  const Vector3 d(p.x - q.x, p.y - q.y, p.z - q.z);
  const float radii = p.w + q.w;
  const float length = std::sqrt(glm::dot(d, d));
  const float gap = length - radii;
  const float breaking = BreakingThreshold(std::min(p.w, q.w));
  if (gap > breaking) return;
  BallContact c;
  c.a = static_cast<std::int32_t>(i);
  c.b = static_cast<std::int32_t>(j);
  c.normal = length > SIMD_EPSILON ? d / length : Vector3(0.f, 1.f, 0.f);
  const Vector3 onB = Vector3(q) + c.normal * q.w;
  c.point = onB + c.normal * (gap * 0.5f);
  c.onOther = onB;
  c.gap = gap;
  const bool iFirst = ei.colliderId < ej.colliderId;
  c.owner = iFirst ? ei.slot : ej.slot;
  c.otherId = iFirst ? ej.colliderId : ei.colliderId;
  Touch(r.contacts, c, breaking);
}

void Balls::ObjectContact(Region& r, std::int32_t k, std::int32_t index) {
  const BallObject& o = object(index);
  const Vector4& p = grid_.point(static_cast<std::size_t>(k));
  const btVector3 center(p.x, p.y, p.z);
  const float radius = p.w;
  btVector3 normal, onObject;
  btScalar gap = 0;
  if (o.sphere) {
    const btVector3 d = center - o.pose.getOrigin();
    const btScalar length = d.length();
    if (!(length <= radius + o.radius + kSphereReach)) return;
    normal = length > SIMD_EPSILON ? d / length : btVector3(0, 1, 0);
    onObject = o.pose.getOrigin() + normal * o.radius;
    gap = length - radius - o.radius;
  } else {
    if (!SphereBoxContact(center, radius, o.pose, ToBt(o.half), kSphereReach, normal, onObject, gap)) return;
    if (gap < -0.5f * radius) {
      // Deep in: a fast ball (a shot moves 0.6 a step) got there within one step, and the
      // nearest face may be one it never crossed, so the contact goes on the face it came in by.
      const Vector3 motion = at(order_[static_cast<std::size_t>(k)]).velocity - o.velocity;
      if (glm::dot(motion, motion) > kFastSpeed * kFastSpeed) {
        EntryFace(center, radius, o.pose, ToBt(o.half), ToBt(motion), normal, onObject, gap);
      }
    }
  }
  BallContact c;
  c.a = k;
  c.object = index;
  c.normal = FromBt(normal);
  c.onOther = FromBt(onObject);
  c.point = c.onOther + c.normal * (gap * 0.5f);
  c.gap = gap;
  c.owner = order_[static_cast<std::size_t>(k)];
  c.otherId = o.colliderId;
  Touch(o.kind == ObjectKind::Dynamic ? r.bodyContacts : r.contacts, c, std::min(BreakingThreshold(radius), o.breaking));
}

// A contact starts when the surfaces touch and lasts while the gap stays under the breaking
// threshold; one that lasts keeps its impulse for the warm start.
void Balls::Touch(std::vector<BallContact>& out, BallContact& c, float breaking) const {
  if (c.gap > breaking) return;
  const Previous* old = FindPrevious(c.owner, c.otherId);
  if (!old && c.gap > 0.f) return;
  c.impulse = old ? old->impulse : 0.f;
  c.fresh = !old;
  out.push_back(c);
}

}  // namespace engine::physics_detail
