#include "engine/physics/detail/ball_contacts.hpp"

#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>
#include <BulletDynamics/ConstraintSolver/btSolverBody.h>

#include <algorithm>
#include <cmath>

#include "engine/physics/detail/bt_math.hpp"
#include "engine/physics/detail/contact_algorithms.hpp"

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

}  // namespace

void BallContacts::Begin(std::size_t bodies) {
  balls_.clear();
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
  movers_.reserve(n);
  solverBodies_.reserve(n);
  starts_.reserve(n);
  batchOf_.reserve(n);
  for (auto& c : contacts_) c.reserve(contacts);
  for (auto& i : index_) i.Reserve(contacts);
  neighbours_.reserve(2 * contacts);
  walls_.reserve(contacts);
  batches_.reserve(contacts / kLanes * 2);
}

void BallContacts::Find(const std::array<std::uint32_t, 32>& layerMasks) {
  current_ ^= 1;
  contacts_[current_].clear();
  index_[current_].Begin();
  neighbours_.clear();
  walls_.clear();
  solving_ = false;
  const std::size_t n = balls_.size();
  pending_ = n > 0;
  positions_.resize(n);
  spheres_.resize(n);
  cellOf_.resize(n);
  for (std::size_t i = 0; i < n; ++i) positions_[i] = FromBt(balls_[i].body->getWorldTransform().getOrigin());
  if (n < 2) return;

  // A cell as wide as the largest pair reach: touching balls lie in the same or neighbouring cells.
  float largest = 0.f;
  for (const BallInfo& b : balls_) largest = std::max(largest, b.radius);
  const float inverseCell = 1.f / (2.f * largest + kSphereReach);
  int bits = 6;
  while ((std::size_t(1) << bits) < 2 * n) ++bits;
  const std::uint32_t buckets = 1u << bits;
  const int shift = 64 - bits;
  bucketStart_.assign(buckets + 1, 0);
  for (std::size_t i = 0; i < n; ++i) {
    cellOf_[i] = CellKey(positions_[i], inverseCell);
    ++bucketStart_[Bucket(cellOf_[i], shift) + 1];
  }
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

  for (std::size_t i = 0; i < n; ++i) {
    const Sphere& s = spheres_[i];
    const std::uint32_t own = Bucket(s.cell, shift);
    for (std::uint32_t k = static_cast<std::uint32_t>(i) + 1; k < bucketStart_[own + 1]; ++k) {
      if (spheres_[k].cell == s.cell) Consider(s, spheres_[k]);
    }
    for (const std::int64_t off : kForward) {
      const std::uint64_t cell = s.cell + static_cast<std::uint64_t>(off);
      const std::uint32_t bucket = Bucket(cell, shift);
      for (std::uint32_t k = bucketStart_[bucket]; k < bucketStart_[bucket + 1]; ++k) {
        if (spheres_[k].cell == cell) Consider(s, spheres_[k]);
      }
    }
  }
}

void BallContacts::Consider(const Sphere& s, const Sphere& t) {
  const Vector3 d = s.position - t.position;
  const float radii = s.radius + t.radius;
  const float reach = radii + kSphereReach;
  const float d2 = glm::dot(d, d);
  if (!(d2 <= reach * reach) || (s.mask & t.layerBit) == 0) return;
  neighbours_.emplace_back(s.ball, t.ball);
  const float length = std::sqrt(d2);
  const float gap = length - radii;
  const float breaking = BreakingThreshold(std::min(s.radius, t.radius));
  if (gap > breaking) return;
  const Vector3 normal = length > SIMD_EPSILON ? d / length : Vector3(0.f, 1.f, 0.f);
  const Vector3 onB = t.position + normal * t.radius;
  const std::uint64_t key = PairKey(balls_[static_cast<std::size_t>(s.ball)].colliderId,
                                    balls_[static_cast<std::size_t>(t.ball)].colliderId);
  Touch(s.ball, t.ball, nullptr, key, normal, onB + normal * (gap * 0.5f), gap, breaking);
}

// A contact starts when the surfaces touch and lasts while the gap stays under the breaking
// threshold; one that lasts keeps its impulse for the warm start.
void BallContacts::Touch(std::int32_t a, std::int32_t b, const WallInfo* wall, std::uint64_t key, Vector3 normal,
                         Vector3 point, float gap, float breaking) {
  if (gap > breaking) return;
  const std::int32_t old = index_[current_ ^ 1].Find(key);
  if (old < 0 && gap > 0.f) return;
  std::vector<BallContact>& now = contacts_[current_];
  BallContact& c = now.emplace_back();
  c.key = key;
  c.a = a;
  c.b = b;
  if (wall) c.wall = *wall;
  c.normal = normal;
  c.point = point;
  c.gap = gap;
  c.impulse = old >= 0 ? contacts_[current_ ^ 1][static_cast<std::size_t>(old)].impulse : 0.f;
  c.fresh = old < 0;
  index_[current_].Insert(key, static_cast<std::int32_t>(now.size() - 1));
}

void BallContacts::FindWalls() {
  for (const auto& [ball, wall] : walls_) {
    const BallInfo& info = balls_[static_cast<std::size_t>(ball)];
    const btVector3 center = ToBt(positions_[static_cast<std::size_t>(ball)]);
    const btCollisionShape* shape = wall.object->getCollisionShape();
    btVector3 normal, onWall;
    btScalar gap = 0;
    // Bullet keeps the smaller of the two shapes' thresholds: a bounding disc each.
    btScalar disc = 0;
    if (shape->getShapeType() == BOX_SHAPE_PROXYTYPE) {
      const btVector3 half = static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin();
      if (!SphereBoxContact(center, info.radius, wall.object->getWorldTransform(), half, kSphereReach, normal, onWall, gap)) {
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
    Touch(ball, -1, &wall, PairKey(info.colliderId, wall.colliderId), FromBt(normal),
          FromBt(onWall + normal * (gap * 0.5f)), gap, breaking);
  }
  walls_.clear();
}

void BallContacts::LoadDeltas(const btSolverBody* bodies) {
  for (std::size_t i = 0; i < solverBodies_.size(); ++i) {
    if (solverBodies_[i] < 0) continue;
    const btSolverBody& body = bodies[solverBodies_[i]];
    movers_[i].dv = FromBt(body.m_deltaLinearVelocity);
    movers_[i].dw = FromBt(body.m_deltaAngularVelocity);
  }
}

void BallContacts::StoreDeltas(btSolverBody* bodies) const {
  for (std::size_t i = 0; i < solverBodies_.size(); ++i) {
    if (solverBodies_[i] < 0) continue;
    btSolverBody& body = bodies[solverBodies_[i]];
    body.m_deltaLinearVelocity = ToBt(movers_[i].dv);
    body.m_deltaAngularVelocity = ToBt(movers_[i].dw);
  }
}

// The rows as Bullet's solver sets up a contact point (setupContactConstraint and
// setupFrictionConstraint), written out for two spheres: the normal passes through both centres,
// so the normal row turns neither ball, and a sphere's inertia is the same about every axis.
// Our bodies keep Bullet's linear factor of one.
// A wall is a mover that never moves, after the balls.
void BallContacts::SetupRows(btSolverBody* bodies, int count, const btContactSolverInfo& info) {
  pending_ = false;
  batches_.clear();
  lane_ = kLanes;
  const std::size_t ballPairs = contacts_[current_].size();
  FindWalls();
  movers_.resize(balls_.size() + 1);
  solverBodies_.resize(balls_.size());
  starts_.resize(balls_.size() + 1);
  movers_.back() = Mover{};
  starts_.back() = Start{};
  for (std::size_t i = 0; i < balls_.size(); ++i) {
    const btRigidBody& rb = *balls_[i].body;
    Mover& m = movers_[i];
    const int id = rb.getCompanionId();
    solverBodies_[i] = id >= 0 && id < count && bodies[id].m_originalBody == &rb ? id : -1;
    m.invMass = rb.getInvMass();
    m.invInertia = rb.getInvInertiaDiagLocal().x() * rb.getAngularFactor().x();
    if (solverBodies_[i] < 0) continue;
    const btSolverBody& body = bodies[solverBodies_[i]];
    Start& s = starts_[i];
    s.bare = FromBt(body.m_linearVelocity);
    s.velocity = FromBt(body.m_linearVelocity + body.m_externalForceImpulse);
    s.spin = FromBt(body.m_angularVelocity);
    s.spinWithTorque = FromBt(body.m_angularVelocity + body.m_externalTorqueImpulse);
  }
  LoadDeltas(bodies);
  batchOf_.assign(movers_.size(), -1);
  // Contacts next to each other in the list share balls; solved in that order each row would
  // wait for the one before. Taking them from eight places along the list keeps them apart.
  // Walls first, as Bullet solved them before the crowd.
  const float invDt = 1.f / info.m_timeStep;
  auto add = [&](std::size_t begin, std::size_t end) {
    constexpr std::size_t kStreams = 8;
    const std::size_t stride = (end - begin + kStreams - 1) / kStreams;
    for (std::size_t i = 0; i < stride; ++i) {
      for (std::size_t k = begin + i; k < end; k += stride) AddRow(k, info, invDt);
    }
  };
  const std::size_t all = contacts_[current_].size();
  add(ballPairs, all);
  add(0, ballPairs);
  CloseBatch();
  StoreDeltas(bodies);
  solving_ = !batches_.empty();
}

// The next free lane for a row of `a` and `b`: a new batch when the current one is full or
// already moves one of them. Lanes left over at the end idle on the fixed mover.
std::pair<BallContacts::Batch*, int> BallContacts::LaneFor(std::int32_t a, std::int32_t b) {
  const std::int32_t fixed = static_cast<std::int32_t>(balls_.size());
  const std::int32_t current = static_cast<std::int32_t>(batches_.size()) - 1;
  const bool clash = batchOf_[static_cast<std::size_t>(a)] == current || (b != fixed && batchOf_[static_cast<std::size_t>(b)] == current);
  if (lane_ == kLanes || clash) {
    CloseBatch();
    batches_.emplace_back();
    lane_ = 0;
  }
  const std::int32_t index = static_cast<std::int32_t>(batches_.size()) - 1;
  batchOf_[static_cast<std::size_t>(a)] = index;
  if (b != fixed) batchOf_[static_cast<std::size_t>(b)] = index;
  return {&batches_.back(), lane_++};
}

void BallContacts::CloseBatch() {
  if (batches_.empty()) return;
  Batch& b = batches_.back();
  const std::int32_t fixed = static_cast<std::int32_t>(balls_.size());
  for (; lane_ < kLanes; ++lane_) {
    b.a[lane_] = b.b[lane_] = fixed;
    b.contact[lane_] = -1;  // its rows stay zero, as emplace_back made them
  }
}

void BallContacts::AddRow(std::size_t contact, const btContactSolverInfo& info, float invDt) {
  const BallContact& c = contacts_[current_][contact];
  const bool wall = c.b < 0;
  const std::size_t ia = static_cast<std::size_t>(c.a);
  const std::size_t ib = wall ? balls_.size() : static_cast<std::size_t>(c.b);
  if (solverBodies_[ia] < 0 || (!wall && solverBodies_[ib] < 0)) return;
  Mover& ma = movers_[ia];
  Mover& mb = movers_[ib];
  const Start& A = starts_[ia];
  const Start& B = starts_[ib];
  const BallInfo& ballA = balls_[ia];
  const float frictionB = wall ? c.wall.friction : balls_[ib].friction;
  const float restitutionB = wall ? c.wall.restitution : balls_[ib].restitution;
  const float ra = ballA.radius;
  const float rb = wall ? 0.f : balls_[ib].radius;
  const Vector3 n = c.normal;
  const Vector3 relA = -n * ra, relB = n * rb;

  // Normal row.
  const float denomN = ma.invMass + mb.invMass;
  const float jacN = info.m_sor / denomN;
  float restitution = 0.f;
  const float bounce = ballA.restitution * restitutionB;
  if (bounce > 0.f) {
    const float approach = glm::dot(n, A.bare - B.bare);
    if (std::fabs(approach) >= info.m_restitutionVelocityThreshold) restitution = std::max(0.f, -bounce * approach);
  }
  const float impN = (info.m_solverMode & SOLVER_USE_WARMSTARTING) ? c.impulse * info.m_warmstartingFactor : 0.f;
  ma.dv += n * (ma.invMass * impN);
  mb.dv -= n * (mb.invMass * impN);
  const float penetration = c.gap + info.m_linearSlop;
  float velocityError = restitution - glm::dot(n, A.velocity - B.velocity);
  float positionalError = 0.f;
  if (penetration > 0.f) {
    velocityError -= penetration * invDt;
  } else {
    positionalError = -penetration * info.m_erp2 * invDt;
  }

  // Friction row along the sliding direction (any direction in the contact plane when there is
  // no sliding), not warm-started. Turning axes: relA x t = -ra spin, relB x -t = -rb spin.
  const Vector3 slide = A.velocity + glm::cross(A.spinWithTorque, relA) - B.velocity - glm::cross(B.spinWithTorque, relB);
  Vector3 t = slide - n * glm::dot(n, slide);
  const float t2 = glm::dot(t, t);
  if (t2 > SIMD_EPSILON) {
    t *= 1.f / std::sqrt(t2);
  } else {
    btVector3 first, second;
    btPlaneSpace1(ToBt(n), first, second);
    t = FromBt(first);
  }
  const Vector3 spin = glm::cross(n, t);
  const float denomT = ma.invMass + ma.invInertia * ra * ra + mb.invMass + mb.invInertia * rb * rb;
  const float jacT = info.m_sor / denomT;
  const float along = glm::dot(t, A.velocity - B.velocity) - glm::dot(spin, A.spin * ra + B.spin * rb);

  auto [batch, lane] = LaneFor(c.a, static_cast<std::int32_t>(ib));
  Batch& r = *batch;
  r.a[lane] = c.a;
  r.b[lane] = static_cast<std::int32_t>(ib);
  r.contact[lane] = static_cast<std::int32_t>(contact);
  r.nx.v[lane] = n.x;
  r.ny.v[lane] = n.y;
  r.nz.v[lane] = n.z;
  r.jacN.v[lane] = jacN;
  r.massN.v[lane] = denomN / info.m_sor;
  r.rhsN.v[lane] = (positionalError + velocityError) * jacN;
  r.impN.v[lane] = impN;
  r.tx.v[lane] = t.x;
  r.ty.v[lane] = t.y;
  r.tz.v[lane] = t.z;
  r.sx.v[lane] = spin.x;
  r.sy.v[lane] = spin.y;
  r.sz.v[lane] = spin.z;
  r.ra.v[lane] = ra;
  r.rb.v[lane] = rb;
  r.jacT.v[lane] = jacT;
  r.massT.v[lane] = denomT / info.m_sor;
  r.rhsT.v[lane] = -along * jacT;
  r.impT.v[lane] = 0.f;
  r.mu.v[lane] = std::clamp(ballA.friction * frictionB, -10.f, 10.f);
}

namespace {

// Lane-wise arithmetic on four rows at once, written as plain loops the compiler turns into
// vector instructions.
inline Lanes operator+(const Lanes& a, const Lanes& b) {
  Lanes r;
  for (int i = 0; i < 4; ++i) r.v[i] = a.v[i] + b.v[i];
  return r;
}
inline Lanes operator-(const Lanes& a, const Lanes& b) {
  Lanes r;
  for (int i = 0; i < 4; ++i) r.v[i] = a.v[i] - b.v[i];
  return r;
}
inline Lanes operator*(const Lanes& a, const Lanes& b) {
  Lanes r;
  for (int i = 0; i < 4; ++i) r.v[i] = a.v[i] * b.v[i];
  return r;
}
// Clamps without branches (this form compiles to masks): which contacts push and which let go
// changes from step to step, and mispredictions would cost more than the rows.
inline Lanes AtLeastZero(const Lanes& a) {
  Lanes r;
  for (int i = 0; i < 4; ++i) r.v[i] = a.v[i] > 0.f ? a.v[i] : 0.f;
  return r;
}
// Friction within plus or minus mu times the push; a contact that does not push keeps what it
// had (Bullet skips its friction row).
inline Lanes Grip(const Lanes& a, const Lanes& mu, const Lanes& push, const Lanes& had) {
  Lanes r;
  for (int i = 0; i < 4; ++i) {
    const float limit = mu.v[i] * push.v[i];
    const float held = std::min(std::max(a.v[i], -limit), limit);
    r.v[i] = push.v[i] > 0.f ? held : had.v[i];
  }
  return r;
}
inline Lanes Max(const Lanes& a, const Lanes& b) {
  Lanes r;
  for (int i = 0; i < 4; ++i) r.v[i] = std::max(a.v[i], b.v[i]);
  return r;
}

}  // namespace

// Two sweeps, as Bullet orders them: every push, then every friction row against the pushes.
float BallContacts::SolveRows(btSolverBody* bodies) {
  static_assert(kLanes == 4);
  LoadDeltas(bodies);
  Mover* m = movers_.data();
  Lanes worst{};
  for (Batch& b : batches_) {
    Lanes ax, ay, az, bx, by, bz, ma, mb;
    for (int i = 0; i < 4; ++i) {
      const Mover& A = m[b.a[i]];
      const Mover& B = m[b.b[i]];
      ax.v[i] = A.dv.x, ay.v[i] = A.dv.y, az.v[i] = A.dv.z, ma.v[i] = A.invMass;
      bx.v[i] = B.dv.x, by.v[i] = B.dv.y, bz.v[i] = B.dv.z, mb.v[i] = B.invMass;
    }
    const Lanes along = b.nx * (ax - bx) + b.ny * (ay - by) + b.nz * (az - bz);
    const Lanes push = AtLeastZero(b.impN + b.rhsN - b.jacN * along);
    const Lanes delta = push - b.impN;
    b.impN = push;
    const Lanes da = ma * delta, db = mb * delta;
    for (int i = 0; i < 4; ++i) {
      Mover& A = m[b.a[i]];
      A.dv.x += b.nx.v[i] * da.v[i], A.dv.y += b.ny.v[i] * da.v[i], A.dv.z += b.nz.v[i] * da.v[i];
      Mover& B = m[b.b[i]];
      B.dv.x -= b.nx.v[i] * db.v[i], B.dv.y -= b.ny.v[i] * db.v[i], B.dv.z -= b.nz.v[i] * db.v[i];
    }
    const Lanes scaled = delta * b.massN;
    worst = Max(worst, scaled * scaled);
  }
  for (Batch& b : batches_) {
    Lanes ax, ay, az, bx, by, bz, awx, awy, awz, bwx, bwy, bwz, ma, mb, ia, ib;
    for (int i = 0; i < 4; ++i) {
      const Mover& A = m[b.a[i]];
      const Mover& B = m[b.b[i]];
      ax.v[i] = A.dv.x, ay.v[i] = A.dv.y, az.v[i] = A.dv.z, ma.v[i] = A.invMass;
      awx.v[i] = A.dw.x, awy.v[i] = A.dw.y, awz.v[i] = A.dw.z, ia.v[i] = A.invInertia;
      bx.v[i] = B.dv.x, by.v[i] = B.dv.y, bz.v[i] = B.dv.z, mb.v[i] = B.invMass;
      bwx.v[i] = B.dw.x, bwy.v[i] = B.dw.y, bwz.v[i] = B.dw.z, ib.v[i] = B.invInertia;
    }
    const Lanes& ra = b.ra;
    const Lanes& rb = b.rb;
    // Turning axes: -ra spin on a, -rb spin on b.
    const Lanes along = b.tx * (ax - bx) + b.ty * (ay - by) + b.tz * (az - bz) -
                       (b.sx * (ra * awx + rb * bwx) + b.sy * (ra * awy + rb * bwy) + b.sz * (ra * awz + rb * bwz));
    const Lanes grip = Grip(b.impT + b.rhsT - b.jacT * along, b.mu, b.impN, b.impT);
    const Lanes delta = grip - b.impT;
    b.impT = grip;
    const Lanes da = ma * delta, db = mb * delta, ta = ia * ra * delta, tb = ib * rb * delta;
    for (int i = 0; i < 4; ++i) {
      Mover& A = m[b.a[i]];
      A.dv.x += b.tx.v[i] * da.v[i], A.dv.y += b.ty.v[i] * da.v[i], A.dv.z += b.tz.v[i] * da.v[i];
      A.dw.x -= b.sx.v[i] * ta.v[i], A.dw.y -= b.sy.v[i] * ta.v[i], A.dw.z -= b.sz.v[i] * ta.v[i];
      Mover& B = m[b.b[i]];
      B.dv.x -= b.tx.v[i] * db.v[i], B.dv.y -= b.ty.v[i] * db.v[i], B.dv.z -= b.tz.v[i] * db.v[i];
      B.dw.x -= b.sx.v[i] * tb.v[i], B.dw.y -= b.sy.v[i] * tb.v[i], B.dw.z -= b.sz.v[i] * tb.v[i];
    }
    const Lanes scaled = delta * b.massT;
    worst = Max(worst, scaled * scaled);
  }
  StoreDeltas(bodies);
  return std::max({worst.v[0], worst.v[1], worst.v[2], worst.v[3]});
}

void BallContacts::FinishRows() {
  std::vector<BallContact>& contacts = contacts_[current_];
  for (const Batch& b : batches_) {
    for (int i = 0; i < kLanes; ++i) {
      if (b.contact[i] >= 0) contacts[static_cast<std::size_t>(b.contact[i])].impulse = b.impN.v[i];
    }
  }
  batches_.clear();
  solving_ = false;
}

}  // namespace engine::physics_detail
