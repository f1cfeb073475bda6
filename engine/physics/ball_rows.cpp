// The balls' rows: made once a step (inside Bullet's solver set-up when Bullet solves), solved
// after Bullet's rows in every iteration, slab by slab: the even slabs side by side, then the odd
// ones, so every ball sees its rows in the same order on any number of threads.
#include <BulletDynamics/ConstraintSolver/btSolverBody.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "engine/physics/detail/balls.hpp"
#include "engine/physics/detail/bt_math.hpp"
#include "engine/physics/detail/lanes.hpp"

namespace engine::physics_detail {

namespace {

struct Four {
  Lanes x, y, z, w;
};

// v += (x, y, z) * s and v -= (x, y, z) * s, lane by lane.
inline void AddScaled(Four& v, const Lanes& x, const Lanes& y, const Lanes& z, const Lanes& s) {
  v.x += x * s;
  v.y += y * s;
  v.z += z * s;
}
inline void SubScaled(Four& v, const Lanes& x, const Lanes& y, const Lanes& z, const Lanes& s) {
  v.x -= x * s;
  v.y -= y * s;
  v.z -= z * s;
}

inline Four Load(const void* movers, const std::int32_t* index, std::size_t offset) {
  const char* base = static_cast<const char*>(movers);
  Four f;
  constexpr std::size_t kSize = 2 * sizeof(Lanes);
  __builtin_memcpy(&f.x, base + static_cast<std::size_t>(index[0]) * kSize + offset, sizeof(Lanes));
  __builtin_memcpy(&f.y, base + static_cast<std::size_t>(index[1]) * kSize + offset, sizeof(Lanes));
  __builtin_memcpy(&f.z, base + static_cast<std::size_t>(index[2]) * kSize + offset, sizeof(Lanes));
  __builtin_memcpy(&f.w, base + static_cast<std::size_t>(index[3]) * kSize + offset, sizeof(Lanes));
  Transpose(f.x, f.y, f.z, f.w);
  return f;
}

// Lane by lane in lane order: idle lanes share a mover of no mass, which keeps its values.
inline void Store(void* movers, const std::int32_t* index, std::size_t offset, Four f) {
  char* base = static_cast<char*>(movers);
  constexpr std::size_t kSize = 2 * sizeof(Lanes);
  Transpose(f.x, f.y, f.z, f.w);
  __builtin_memcpy(base + static_cast<std::size_t>(index[0]) * kSize + offset, &f.x, sizeof(Lanes));
  __builtin_memcpy(base + static_cast<std::size_t>(index[1]) * kSize + offset, &f.y, sizeof(Lanes));
  __builtin_memcpy(base + static_cast<std::size_t>(index[2]) * kSize + offset, &f.z, sizeof(Lanes));
  __builtin_memcpy(base + static_cast<std::size_t>(index[3]) * kSize + offset, &f.w, sizeof(Lanes));
}

constexpr std::size_t kLinear = 0, kAngular = sizeof(Lanes);

// Friction within plus or minus mu times the push; a row that does not push keeps what it had
// (Bullet skips its friction row).
inline Lanes Grip(Lanes a, Lanes mu, Lanes push, Lanes had) {
  const Lanes limit = mu * push;
  const Lanes held = Min(Max(a, -limit), limit);
  return Select(push > Lanes{}, held, had);
}

// The batches being filled while rows are placed: a row joins the first with a free lane and
// none of its balls, so consecutive rows rarely wait for each other.
constexpr int kOpenBatches = 4;

}  // namespace

// Every slab takes `steps` steps in order; `ordered`, step j of slab r runs only once its
// neighbours have finished theirs before it: the even slabs' step j after the odd ones' step
// j - 1, the odd slabs' step j after the even ones' step j. Neighbours share the balls at their
// border; any two others share nothing. So every ball sees its rows in one order, whoever runs
// which step.
//
// Each thread keeps to a block of slabs of its own and takes a step of another's only when none
// of its own is ready, so a thread the machine has not scheduled holds nobody up for long, and
// the caller alone gets through all. The blocks are cut by work once a step, when the slabs are
// made, and block i goes to thread i: a slab's search, rows and motion run on one thread, and
// what one wrote the next finds in that core's cache.
void Balls::CutBlocks() {
  // A slab's step is a few microseconds of work: a thread with fewer slabs than this spends more
  // of it waiting for its neighbours' threads than working.
  const std::size_t regions = regionCount_;
  blocks_ = std::clamp<std::size_t>(regions / kSlabsPerThread, 1, static_cast<std::size_t>(jobs_->active()));
  // By work: balls (search, motion) and contacts (rows), the contacts as the slab of the same
  // place had them last step.
  std::uint32_t weight[kMaxRegions + 1];
  weight[0] = 0;
  for (std::size_t r = 0; r < regions; ++r) {
    const Region& region = regions_[r];
    weight[r + 1] = weight[r] + 4 * (region.end - region.begin) + static_cast<std::uint32_t>(region.contacts.size()) + 1;
  }
  blockStart_[0] = 0;
  for (std::size_t i = 1; i < blocks_; ++i) {
    const std::uint64_t goal = std::uint64_t(weight[regions]) * i / blocks_;
    std::size_t r = blockStart_[i - 1] + 1;
    while (r + (blocks_ - i) < regions && weight[r] < goal) ++r;
    blockStart_[i] = static_cast<std::uint32_t>(r);
  }
  blockStart_[blocks_] = static_cast<std::uint32_t>(regions);
}

void Balls::RunSlabsWith(std::uint32_t steps, bool ordered, SlabStep run, void* context) {
  const std::size_t regions = regionCount_;
  if (regions == 0 || steps == 0) return;
  for (std::size_t r = 0; r < regions; ++r) {
    progress_[r].done.store(0, std::memory_order_relaxed);
    progress_[r].claimed.store(0, std::memory_order_relaxed);
  }
  const std::uint32_t total = static_cast<std::uint32_t>(regions) * steps;
  finished_.store(0, std::memory_order_relaxed);
  auto ready = [&](std::size_t r, std::uint32_t j) {
    if (!ordered) return true;
    const std::uint32_t need = (r & 1u) ? j + 1 : j;
    return (r == 0 || progress_[r - 1].done.load(std::memory_order_acquire) >= need) &&
           (r + 1 == regions || progress_[r + 1].done.load(std::memory_order_acquire) >= need);
  };
  const std::size_t lanes = blocks_;
  auto lane = [&](std::size_t index) {
    const std::size_t first = blockStart_[index];
    for (;;) {
      const std::uint32_t seen = finished_.load(std::memory_order_acquire);
      if (seen == total) return;
      bool ran = false;
      for (std::size_t k = 0; k < regions && !ran; ++k) {
        const std::size_t r = first + k < regions ? first + k : first + k - regions;
        Progress& p = progress_[r];
        std::uint32_t j = p.claimed.load(std::memory_order_relaxed);
        if (j >= steps || p.done.load(std::memory_order_acquire) != j || !ready(r, j)) continue;
        if (!p.claimed.compare_exchange_strong(j, j + 1, std::memory_order_acq_rel)) continue;
        run(context, regions_[r], j);
        p.done.store(j + 1, std::memory_order_release);
        finished_.fetch_add(1, std::memory_order_acq_rel);
        finished_.notify_all();
        ran = true;
      }
      if (!ran) JobSystem::WaitWhile(finished_, seen);
    }
  };
  if (lanes == 1) {
    lane(0);
  } else {
    jobs_->Lanes(lanes, lane);
  }
}

void Balls::SetupRows(btSolverBody* bodies, int count, const btContactSolverInfo& info) {
  if (!coupled_) return;  // solved alone after Bullet's step
  pending_ = false;
  info_ = info;
  invDt_ = 1.f / info.m_timeStep;
  SetupBodyRows(bodies, count);
  RunSlabs(1, true, [&](Region& r, std::uint32_t) { SetupRegion(r); });
  solving_ = true;
}

// One iteration, as Bullet orders it: every push, then every friction row against the pushes.
// (Taking a slab's pushes and friction rows in one step would halve the hand-overs between
// threads, about a tenth of a four-thread step, but it moves the heap: the game's levels are
// balanced on this order.)
void Balls::SolveIteration(btSolverBody* bodies) {
  SolveBodyRows(bodies);
  RunSlabs(2, true, [&](Region& r, std::uint32_t j) { j == 0 ? SolvePushes(r) : SolveFriction(r); });
}

void Balls::FinishRows(btSolverBody* bodies) {
  for (const BodyRow& row : bodyRows_) bodyContacts_[static_cast<std::size_t>(row.contact)].impulse = row.impN;
  (void)bodies;
  RunSlabs(1, false, [&](Region& r, std::uint32_t) { FinishRegion(r); });
  solving_ = false;
}

// Without rows against Bullet's bodies the balls' solve stands alone, all of it in one go: each
// slab's set-up and warm start, every iteration's pushes and friction rows, then the motion, in
// the order SetupRows(), SolveIteration() and FinishRows() take them.
void Balls::Solve(const btContactSolverInfo& info) {
  if (!pending_) return;
  if (coupled_) {
    // Bullet had nothing to solve after all: its bodies stay as they move.
    SetupRows(nullptr, 0, info);
    for (int i = 0; i < info.m_numIterations; ++i) SolveIteration(nullptr);
    FinishRows(nullptr);
    return;
  }
  pending_ = false;
  info_ = info;
  invDt_ = 1.f / info.m_timeStep;
  bodyRows_.clear();
  const std::uint32_t iterations = static_cast<std::uint32_t>(std::max(0, info.m_numIterations));
  const std::uint32_t steps = 2 + 2 * iterations;
  RunSlabs(steps, true, [&](Region& r, std::uint32_t j) {
    if (j == 0) {
      SetupRegion(r);
    } else if (j + 1 == steps) {
      FinishRegion(r);
    } else if (j % 2 == 1) {
      SolvePushes(r);
    } else {
      SolveFriction(r);
    }
  });
}

// A slab's rows: against objects first (as Bullet solved walls before the crowd), then pairs,
// packed four to a batch; then their warm start.
void Balls::SetupRegion(Region& r) {
  r.batches.clear();
  struct Open {
    std::size_t batch;
    int used;
  };
  Open open[kOpenBatches];
  int opened = 0;
  auto close = [&](int i) {
    Batch& b = r.batches[open[i].batch];
    for (int lane = open[i].used; lane < kLanes; ++lane) {
      b.a[lane] = b.b[lane] = r.idle;
      b.contact[lane] = -1;
    }
    for (int j = i + 1; j < opened; ++j) open[j - 1] = open[j];
    --opened;
  };
  auto place = [&](std::size_t index, std::int32_t a, std::int32_t b) {
    for (int i = 0; i < opened; ++i) {
      Batch& batch = r.batches[open[i].batch];
      bool clash = false;
      for (int lane = 0; lane < open[i].used && !clash; ++lane) {
        clash = batch.a[lane] == a || batch.b[lane] == a || (b != r.idle && (batch.a[lane] == b || batch.b[lane] == b));
      }
      if (clash) continue;
      const int lane = open[i].used++;
      batch.a[lane] = a;
      batch.b[lane] = b;
      batch.contact[lane] = static_cast<std::int32_t>(index);
      if (open[i].used == kLanes) close(i);
      return;
    }
    if (opened == kOpenBatches) close(0);
    open[opened++] = {r.batches.size(), 1};
    Batch& batch = r.batches.emplace_back();
    batch.a[0] = a;
    batch.b[0] = b;
    batch.contact[0] = static_cast<std::int32_t>(index);
  };
  auto flush = [&] {
    while (opened > 0) close(0);
  };
  // Rows in grid order would be solved layer after layer, which carries pushes along the slab
  // one way faster than the other; a stride of about 0.618 of the count scatters them.
  auto scattered = [&](std::size_t begin, std::size_t end, auto&& f) {
    const std::size_t count = end - begin;
    if (count == 0) return;
    std::size_t stride = count * 618 / 1000 + 1;
    while (std::gcd(stride, count) != 1) ++stride;
    std::size_t at = 0;
    for (std::size_t j = 0; j < count; ++j) {
      f(begin + at);
      at += stride;
      if (at >= count) at -= count;
    }
  };
  scattered(0, r.objectContacts, [&](std::size_t i) {
    const BallContact& c = r.contacts[i];
    if (stepping_[static_cast<std::size_t>(c.a)]) place(i, c.a, r.idle);
  });
  flush();
  r.objectBatches = r.batches.size();
  scattered(r.objectContacts, r.contacts.size(), [&](std::size_t i) {
    const BallContact& c = r.contacts[i];
    if (stepping_[static_cast<std::size_t>(c.a)] && stepping_[static_cast<std::size_t>(c.b)]) place(i, c.a, c.b);
  });
  flush();
  for (Batch& b : r.batches) FillBatch(b, r);
  // The warm start: last step's pushes, at once.
  Mover* m = movers_.data();
  for (std::size_t i = 0; i < r.batches.size(); ++i) {
    const Batch& b = r.batches[i];
    Four A = Load(m, b.a, kLinear);
    A.x += b.nx * A.w * b.impN;
    A.y += b.ny * A.w * b.impN;
    A.z += b.nz * A.w * b.impN;
    Store(m, b.a, kLinear, A);
    if (i < r.objectBatches) continue;
    Four B = Load(m, b.b, kLinear);
    B.x -= b.nx * B.w * b.impN;
    B.y -= b.ny * B.w * b.impN;
    B.z -= b.nz * B.w * b.impN;
    Store(m, b.b, kLinear, B);
  }
}

namespace {
// What a row is made from, lane by lane (plain floats, written lane by lane, read as lanes): the
// contact and both sides as the solve starts.
enum Input {
  kNx, kNy, kNz, kGap, kImpulse, kRa, kRb, kInvMassA, kInvMassB, kInvInertiaA, kInvInertiaB, kMu, kBounce,
  kVa, kBa = kVa + 3, kWa = kBa + 3, kTa = kWa + 3,  // velocity, bare, spin, spin with torque
  kVb = kTa + 3, kBb = kVb + 3, kWb = kBb + 3, kTb = kWb + 3, kInputs = kTb + 3
};
struct alignas(16) RowInput {
  float v[kInputs][4];
  void Put(int at, int lane, const Vector3& x) {
    v[at][lane] = x.x;
    v[at + 1][lane] = x.y;
    v[at + 2][lane] = x.z;
  }
  Lanes operator[](int at) const {
    Lanes l;
    __builtin_memcpy(&l, v[at], sizeof(l));
    return l;
  }
};
}  // namespace

// Bullet's row set-up for four contacts at once: the normal row with its error reduction and
// restitution, one friction row along the sliding direction (any direction in the contact plane
// when there is no sliding), friction and restitution by product. Idle lanes get rows that
// change nothing.
void Balls::FillBatch(Batch& r, const Region& region) const {
  RowInput in{};
  for (int lane = 0; lane < kLanes; ++lane) {
    if (r.contact[lane] < 0) continue;
    const BallContact& c = region.contacts[static_cast<std::size_t>(r.contact[lane])];
    // A ball's side of the row: its radius, masses and the four motions from `motion` on.
    auto side = [&](std::size_t k, int radius, int invMass, int invInertia, int motion) -> const Entry& {
      const Mover& m = movers_[k];
      const Start& s = starts_[k];
      const Entry& e = entries_[k];
      in.v[radius][lane] = e.radius;
      in.v[invMass][lane] = m.dv[3];
      in.v[invInertia][lane] = m.dw[3];
      in.Put(motion, lane, s.velocity);
      in.Put(motion + 3, lane, s.bare);
      in.Put(motion + 6, lane, s.spin);
      in.Put(motion + 9, lane, s.spinWithTorque);
      return e;
    };
    in.Put(kNx, lane, c.normal);
    in.v[kGap][lane] = c.gap;
    in.v[kImpulse][lane] = c.impulse;
    const Entry& ballA = side(static_cast<std::size_t>(c.a), kRa, kInvMassA, kInvInertiaA, kVa);
    float friction, restitution;
    if (c.b < 0) {
      const BallObject& o = object(c.object);
      friction = o.friction;
      restitution = o.restitution;
      // A kinematic body's surface moves with it (its spin about its centre included).
      const Vector3 surface = o.velocity + glm::cross(o.spin, c.onOther - o.center);
      in.Put(kVb, lane, surface);
      in.Put(kBb, lane, surface);
    } else {
      const Entry& ballB = side(static_cast<std::size_t>(c.b), kRb, kInvMassB, kInvInertiaB, kVb);
      friction = ballB.friction;
      restitution = ballB.restitution;
    }
    in.v[kMu][lane] = std::clamp(ballA.friction * friction, -10.f, 10.f);
    in.v[kBounce][lane] = ballA.restitution * restitution;
  }
  const Lanes nx = in[kNx], ny = in[kNy], nz = in[kNz], ra = in[kRa], rb = in[kRb];
  const Lanes invMassA = in[kInvMassA], invMassB = in[kInvMassB], bounce = in[kBounce];
  const Lanes vax = in[kVa], vay = in[kVa + 1], vaz = in[kVa + 2], vbx = in[kVb], vby = in[kVb + 1], vbz = in[kVb + 2];
  const Lanes zero{}, sor = Splat(info_.m_sor), invDt = Splat(invDt_);
  const Mask used = Mask{r.contact[0], r.contact[1], r.contact[2], r.contact[3]} >= Mask{};
  auto dot = [](Lanes ax, Lanes ay, Lanes az, Lanes bx, Lanes by, Lanes bz) { return ax * bx + ay * by + az * bz; };

  // Normal row.
  const Lanes denomN = invMassA + invMassB;
  const Lanes jacN = Select(used, sor / denomN, zero);
  const Lanes approach = dot(nx, ny, nz, in[kBa] - in[kBb], in[kBa + 1] - in[kBb + 1], in[kBa + 2] - in[kBb + 2]);
  const Lanes magnitude = Select(approach < zero, -approach, approach);
  const Mask bounces = (bounce > zero) & (magnitude >= Splat(info_.m_restitutionVelocityThreshold));
  const Lanes restitution = Select(bounces, Max(zero, -bounce * approach), zero);
  const Lanes penetration = in[kGap] + Splat(info_.m_linearSlop);
  Lanes velocityError = restitution - dot(nx, ny, nz, vax - vbx, vay - vby, vaz - vbz);
  const Mask apart = penetration > zero;
  velocityError = Select(apart, velocityError - penetration * invDt, velocityError);
  const Lanes positionalError = Select(apart, zero, -penetration * Splat(info_.m_erp2) * invDt);

  // Friction row. Turning axes: relA x t = -ra spin, relB x -t = -rb spin; the velocity at the
  // contact is v + w x rel with relA = -n ra, relB = n rb.
  auto crossX = [](Lanes ay, Lanes az, Lanes by, Lanes bz) { return ay * bz - az * by; };
  const Lanes rax = -nx * ra, ray = -ny * ra, raz = -nz * ra;
  const Lanes rbx = nx * rb, rby = ny * rb, rbz = nz * rb;
  const Lanes sx = vax + crossX(in[kTa + 1], in[kTa + 2], ray, raz) - vbx - crossX(in[kTb + 1], in[kTb + 2], rby, rbz);
  const Lanes sy = vay + crossX(in[kTa + 2], in[kTa], raz, rax) - vby - crossX(in[kTb + 2], in[kTb], rbz, rbx);
  const Lanes sz = vaz + crossX(in[kTa], in[kTa + 1], rax, ray) - vbz - crossX(in[kTb], in[kTb + 1], rbx, rby);
  const Lanes along = dot(nx, ny, nz, sx, sy, sz);
  Lanes tx = sx - nx * along, ty = sy - ny * along, tz = sz - nz * along;
  const Lanes t2 = dot(tx, ty, tz, tx, ty, tz);
  const Mask sliding = t2 > Splat(SIMD_EPSILON);
  Lanes length = t2;
  for (int lane = 0; lane < kLanes; ++lane) length[lane] = sliding[lane] ? std::sqrt(t2[lane]) : 1.f;
  const Lanes inverse = Splat(1.f) / length;
  tx *= inverse, ty *= inverse, tz *= inverse;
  for (int lane = 0; lane < kLanes; ++lane) {
    if (sliding[lane] || r.contact[lane] < 0) continue;
    btVector3 first, second;
    btPlaneSpace1(btVector3(nx[lane], ny[lane], nz[lane]), first, second);
    tx[lane] = first.x(), ty[lane] = first.y(), tz[lane] = first.z();
  }
  const Lanes spx = crossX(ny, nz, ty, tz), spy = crossX(nz, nx, tz, tx), spz = crossX(nx, ny, tx, ty);
  const Lanes denomT = invMassA + in[kInvInertiaA] * ra * ra + invMassB + in[kInvInertiaB] * rb * rb;
  const Lanes jacT = Select(used, sor / denomT, zero);
  const Lanes slip = dot(tx, ty, tz, vax - vbx, vay - vby, vaz - vbz) -
                     dot(spx, spy, spz, in[kWa] * ra + in[kWb] * rb, in[kWa + 1] * ra + in[kWb + 1] * rb,
                         in[kWa + 2] * ra + in[kWb + 2] * rb);
  const bool warm = (info_.m_solverMode & SOLVER_USE_WARMSTARTING) != 0;
  r.nx = nx, r.ny = ny, r.nz = nz;
  r.jacN = jacN;
  r.rhsN = Select(used, (positionalError + velocityError) * jacN, zero);
  r.impN = warm ? in[kImpulse] * Splat(info_.m_warmstartingFactor) : zero;
  r.tx = Select(used, tx, zero), r.ty = Select(used, ty, zero), r.tz = Select(used, tz, zero);
  r.sx = Select(used, spx, zero), r.sy = Select(used, spy, zero), r.sz = Select(used, spz, zero);
  r.ra = ra, r.rb = rb;
  r.jacT = jacT;
  r.rhsT = Select(used, -slip * jacT, zero);
  r.impT = zero;
  r.mu = in[kMu];
}

void Balls::SolvePushes(Region& r) {
  Mover* m = movers_.data();
  const std::size_t objects = r.objectBatches;
  for (std::size_t i = 0; i < r.batches.size(); ++i) {
    Batch& b = r.batches[i];
    Four A = Load(m, b.a, kLinear);
    if (i < objects) {
      const Lanes along = b.nx * A.x + b.ny * A.y + b.nz * A.z;
      const Lanes push = Max(b.impN + b.rhsN - b.jacN * along, Lanes{});
      const Lanes da = A.w * (push - b.impN);
      b.impN = push;
      AddScaled(A, b.nx, b.ny, b.nz, da);
      Store(m, b.a, kLinear, A);
      continue;
    }
    Four B = Load(m, b.b, kLinear);
    const Lanes along = b.nx * (A.x - B.x) + b.ny * (A.y - B.y) + b.nz * (A.z - B.z);
    const Lanes push = Max(b.impN + b.rhsN - b.jacN * along, Lanes{});
    const Lanes delta = push - b.impN;
    b.impN = push;
    const Lanes da = A.w * delta, db = B.w * delta;
    AddScaled(A, b.nx, b.ny, b.nz, da);
    SubScaled(B, b.nx, b.ny, b.nz, db);
    Store(m, b.a, kLinear, A);
    Store(m, b.b, kLinear, B);
  }
}

void Balls::SolveFriction(Region& r) {
  Mover* m = movers_.data();
  const std::size_t objects = r.objectBatches;
  for (std::size_t i = 0; i < r.batches.size(); ++i) {
    Batch& b = r.batches[i];
    // No row of the batch pushes: each keeps what it had and nothing moves.
    if (!Any(b.impN > Lanes{})) continue;
    Four A = Load(m, b.a, kLinear);
    Four AW = Load(m, b.a, kAngular);
    const Lanes& ra = b.ra;
    if (i < objects) {
      const Lanes along = b.tx * A.x + b.ty * A.y + b.tz * A.z - ra * (b.sx * AW.x + b.sy * AW.y + b.sz * AW.z);
      const Lanes grip = Grip(b.impT + b.rhsT - b.jacT * along, b.mu, b.impN, b.impT);
      const Lanes delta = grip - b.impT;
      b.impT = grip;
      const Lanes da = A.w * delta, ta = AW.w * ra * delta;
      AddScaled(A, b.tx, b.ty, b.tz, da);
      SubScaled(AW, b.sx, b.sy, b.sz, ta);
      Store(m, b.a, kLinear, A);
      Store(m, b.a, kAngular, AW);
      continue;
    }
    Four B = Load(m, b.b, kLinear);
    Four BW = Load(m, b.b, kAngular);
    const Lanes& rb = b.rb;
    // Turning axes: -ra spin on a, -rb spin on b.
    const Lanes along = b.tx * (A.x - B.x) + b.ty * (A.y - B.y) + b.tz * (A.z - B.z) -
                        (b.sx * (ra * AW.x + rb * BW.x) + b.sy * (ra * AW.y + rb * BW.y) + b.sz * (ra * AW.z + rb * BW.z));
    const Lanes grip = Grip(b.impT + b.rhsT - b.jacT * along, b.mu, b.impN, b.impT);
    const Lanes delta = grip - b.impT;
    b.impT = grip;
    const Lanes da = A.w * delta, db = B.w * delta, ta = AW.w * ra * delta, tb = BW.w * rb * delta;
    AddScaled(A, b.tx, b.ty, b.tz, da);
    SubScaled(AW, b.sx, b.sy, b.sz, ta);
    SubScaled(B, b.tx, b.ty, b.tz, db);
    SubScaled(BW, b.sx, b.sy, b.sz, tb);
    Store(m, b.a, kLinear, A);
    Store(m, b.a, kAngular, AW);
    Store(m, b.b, kLinear, B);
    Store(m, b.b, kAngular, BW);
  }
}

void Balls::FinishRegion(Region& r) {
  for (const Batch& b : r.batches) {
    for (int lane = 0; lane < kLanes; ++lane) {
      if (b.contact[lane] >= 0) r.contacts[static_cast<std::size_t>(b.contact[lane])].impulse = b.impN[lane];
    }
  }
  // What the next step's contact cache reads, made here, where the contacts are in cache.
  r.kept.clear();
  for (const BallContact& c : r.contacts) r.kept.push_back({c.owner, c.otherId, c.impulse});
  r.keptIn = step_;
  Integrate(r.begin, r.end, info_.m_timeStep);
}

// --- rows against Bullet's dynamic bodies -------------------------------------------------------

void Balls::SetupBodyRows(btSolverBody* bodies, int count) {
  bodyRows_.clear();
  for (std::size_t i = 0; i < bodyContacts_.size(); ++i) {
    const BallContact& c = bodyContacts_[i];
    const std::size_t k = static_cast<std::size_t>(c.a);
    if (!stepping_[k]) continue;
    const BallObject& o = object(c.object);
    btRigidBody* body = o.body;
    BodyRow row;
    row.contact = static_cast<std::int32_t>(i);
    row.ball = c.a;
    const int id = body->getCompanionId();
    if (bodies && id >= 0 && id < count && bodies[id].m_originalBody == body) row.solverBody = id;
    const Mover& ma = movers_[k];
    const Start& A = starts_[k];
    const Ball& ballA = at(order_[k]);
    row.invMassA = ma.dv[3];
    row.turnA = ma.dw[3];
    const float ra = ballA.radius;
    const Vector3 n = c.normal;
    const Vector3 rB = c.onOther - FromBt(body->getWorldTransform().getOrigin());
    // The body's motion as the solve starts: its solver body's when it is in the solve.
    Vector3 v = o.velocity, w = o.spin, bareV = o.velocity, wTorque = o.spin;
    float invMassB = 0.f;
    btMatrix3x3 invInertia(0, 0, 0, 0, 0, 0, 0, 0, 0);
    btVector3 linearFactor(0, 0, 0), angularFactor(0, 0, 0), invMassVector(0, 0, 0);
    if (row.solverBody >= 0) {
      const btSolverBody& sb = bodies[row.solverBody];
      bareV = FromBt(sb.m_linearVelocity);
      v = FromBt(sb.m_linearVelocity + sb.m_externalForceImpulse);
      w = FromBt(sb.m_angularVelocity);
      wTorque = FromBt(sb.m_angularVelocity + sb.m_externalTorqueImpulse);
      invMassB = body->getInvMass();
      invInertia = body->getInvInertiaTensorWorld();
      linearFactor = sb.m_linearFactor;
      angularFactor = sb.m_angularFactor;
      invMassVector = sb.m_invMass;
    }
    const Vector3 pointV = v + glm::cross(w, rB);
    row.n = n;
    row.crossN = glm::cross(rB, n);
    row.angularN = FromBt((invInertia * ToBt(row.crossN)) * angularFactor);
    row.linearN = FromBt(ToBt(n) * invMassVector * linearFactor);
    const float denomN = row.invMassA + invMassB + glm::dot(row.crossN, row.angularN);
    row.jacN = info_.m_sor / denomN;
    float restitution = 0.f;
    const float bounce = ballA.restitution * o.restitution;
    if (bounce > 0.f) {
      const float approach = glm::dot(n, A.bare - (bareV + glm::cross(w, rB)));
      if (std::fabs(approach) >= info_.m_restitutionVelocityThreshold) restitution = std::max(0.f, -bounce * approach);
    }
    const float penetration = c.gap + info_.m_linearSlop;
    float velocityError = restitution - glm::dot(n, A.velocity - pointV);
    float positionalError = 0.f;
    if (penetration > 0.f) {
      velocityError -= penetration * invDt_;
    } else {
      positionalError = -penetration * info_.m_erp2 * invDt_;
    }
    row.rhsN = (positionalError + velocityError) * row.jacN;
    row.impN = (info_.m_solverMode & SOLVER_USE_WARMSTARTING) ? c.impulse * info_.m_warmstartingFactor : 0.f;

    const Vector3 relA = -n * ra;
    const Vector3 slide = A.velocity + glm::cross(A.spinWithTorque, relA) - (v + glm::cross(wTorque, rB));
    Vector3 t = slide - n * glm::dot(n, slide);
    const float t2 = glm::dot(t, t);
    if (t2 > SIMD_EPSILON) {
      t *= 1.f / std::sqrt(t2);
    } else {
      btVector3 first, second;
      btPlaneSpace1(ToBt(n), first, second);
      t = FromBt(first);
    }
    row.t = t;
    row.spinA = glm::cross(relA, t);
    row.crossT = glm::cross(rB, t);
    row.angularT = FromBt((invInertia * ToBt(row.crossT)) * angularFactor);
    row.linearT = FromBt(ToBt(t) * invMassVector * linearFactor);
    const float denomT = row.invMassA + row.turnA * ra * ra + invMassB + glm::dot(row.crossT, row.angularT);
    row.jacT = info_.m_sor / denomT;
    const float along = glm::dot(t, A.velocity - v) + glm::dot(row.spinA, A.spin) - glm::dot(row.crossT, w);
    row.rhsT = -along * row.jacT;
    row.mu = std::clamp(ballA.friction * o.friction, -10.f, 10.f);
    // The warm start.
    Mover& m = movers_[k];
    for (int axis = 0; axis < 3; ++axis) m.dv[axis] += n[axis] * row.invMassA * row.impN;
    if (row.solverBody >= 0) {
      btSolverBody& sb = bodies[row.solverBody];
      sb.m_deltaLinearVelocity -= ToBt(row.linearN) * row.impN;
      sb.m_deltaAngularVelocity -= ToBt(row.angularN) * row.impN;
    }
    bodyRows_.push_back(row);
  }
}

void Balls::SolveBodyRows(btSolverBody* bodies) {
  if (bodyRows_.empty()) return;
  auto velocities = [&](const BodyRow& row, Vector3& dv, Vector3& dw) {
    if (row.solverBody < 0) return;
    const btSolverBody& sb = bodies[row.solverBody];
    dv = FromBt(sb.m_deltaLinearVelocity);
    dw = FromBt(sb.m_deltaAngularVelocity);
  };
  auto apply = [&](const BodyRow& row, const Vector3& linear, const Vector3& angular, float delta) {
    if (row.solverBody < 0) return;
    btSolverBody& sb = bodies[row.solverBody];
    sb.m_deltaLinearVelocity -= ToBt(linear) * delta;
    sb.m_deltaAngularVelocity -= ToBt(angular) * delta;
  };
  for (BodyRow& row : bodyRows_) {
    Mover& m = movers_[static_cast<std::size_t>(row.ball)];
    Vector3 dvB(0.f), dwB(0.f);
    velocities(row, dvB, dwB);
    const Vector3 dvA(m.dv[0], m.dv[1], m.dv[2]);
    const float along = glm::dot(row.n, dvA - dvB) - glm::dot(row.crossN, dwB);
    const float push = std::max(row.impN + row.rhsN - row.jacN * along, 0.f);
    const float delta = push - row.impN;
    row.impN = push;
    for (int axis = 0; axis < 3; ++axis) m.dv[axis] += row.n[axis] * row.invMassA * delta;
    apply(row, row.linearN, row.angularN, delta);
  }
  for (BodyRow& row : bodyRows_) {
    if (!(row.impN > 0.f)) continue;
    Mover& m = movers_[static_cast<std::size_t>(row.ball)];
    Vector3 dvB(0.f), dwB(0.f);
    velocities(row, dvB, dwB);
    const Vector3 dvA(m.dv[0], m.dv[1], m.dv[2]), dwA(m.dw[0], m.dw[1], m.dw[2]);
    const float along = glm::dot(row.t, dvA - dvB) + glm::dot(row.spinA, dwA) - glm::dot(row.crossT, dwB);
    const float limit = row.mu * row.impN;
    const float grip = std::min(std::max(row.impT + row.rhsT - row.jacT * along, -limit), limit);
    const float delta = grip - row.impT;
    row.impT = grip;
    for (int axis = 0; axis < 3; ++axis) {
      m.dv[axis] += row.t[axis] * row.invMassA * delta;
      m.dw[axis] += row.spinA[axis] * row.turnA * delta;
    }
    apply(row, row.linearT, row.angularT, delta);
  }
}

}  // namespace engine::physics_detail
