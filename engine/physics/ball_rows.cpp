// The ball grid's rows: made once a step inside Bullet's solver set-up, on Bullet's solver
// bodies, and solved after Bullet's rows in every iteration, colour by colour on the job system.
#include <BulletDynamics/ConstraintSolver/btSolverBody.h>

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/physics/detail/ball_contacts.hpp"
#include "engine/physics/detail/bt_math.hpp"

namespace engine::physics_detail {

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

void BallContacts::SetupRows(btSolverBody* bodies, int count, const btContactSolverInfo& info,
                             std::span<const std::uint8_t> shared) {
  pending_ = false;
  const std::size_t ballPairs = contacts_[current_].size();
  FindWalls();
  const std::size_t n = balls_.size();
  movers_.resize(n + 1);
  starts_.resize(n + 1);
  solverBodies_.resize(n);
  movers_[n] = Mover{};
  starts_[n] = Start{};
  jobs_->For(n, kBallSpan, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      const btRigidBody& rb = *balls_[i].body;
      Mover& m = movers_[i];
      const int id = rb.getCompanionId();
      solverBodies_[i] = id >= 0 && id < count && bodies[id].m_originalBody == &rb ? id : -1;
      m.invMass = rb.getInvMass();
      m.invInertia = rb.getInvInertiaDiagLocal().x() * rb.getAngularFactor().x();
      m.dv = m.dw = Vector3(0.f);
      if (solverBodies_[i] < 0) continue;
      const btSolverBody& body = bodies[solverBodies_[i]];
      Start& s = starts_[i];
      s.bare = FromBt(body.m_linearVelocity);
      s.velocity = FromBt(body.m_linearVelocity + body.m_externalForceImpulse);
      s.spin = FromBt(body.m_angularVelocity);
      s.spinWithTorque = FromBt(body.m_angularVelocity + body.m_externalTorqueImpulse);
      m.dv = FromBt(body.m_deltaLinearVelocity);
      m.dw = FromBt(body.m_deltaAngularVelocity);
    }
  });
  sharedBalls_.clear();
  for (std::size_t i = 0; i < n; ++i) {
    const std::int32_t id = solverBodies_[i];
    if (id >= 0 && static_cast<std::size_t>(id) < shared.size() && shared[static_cast<std::size_t>(id)]) {
      sharedBalls_.push_back(static_cast<std::int32_t>(i));
    }
  }
  Colour(ballPairs);
  const float invDt = 1.f / info.m_timeStep;
  jobs_->For(batchCount_, 64, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      Batch& b = batches_[i];
      for (int lane = 0; lane < kLanes; ++lane) {
        if (b.contact[lane] >= 0) {
          FillRow(b, lane, static_cast<std::size_t>(b.contact[lane]), info, invDt);
        } else {
          for (Lanes* l = &b.nx; l <= &b.mu; ++l) l->v[lane] = 0.f;
        }
      }
    }
  });
  Run(Sweep::WarmStart);
  // Bullet's rows run first in each iteration: the balls they move see the warm start.
  Exchange(bodies, false, true);
  solving_ = batchCount_ > 0;
}

// The solving order and the batches. Contacts next to each other in the list share balls; solved
// in that order each row would wait for the one before, so they are taken from eight places
// along the list. Walls first, as Bullet solved them before the crowd. Each row then takes the
// first colour that none of its balls' earlier rows has (the wall's fixed mover has none), and
// the rows are solved by colour, four of a colour in a batch.
void BallContacts::Colour(std::size_t ballPairs) {
  const std::vector<BallContact>& contacts = contacts_[current_];
  const std::size_t n = balls_.size();
  order_.clear();
  auto add = [&](std::size_t begin, std::size_t end) {
    constexpr std::size_t kStreams = 8;
    const std::size_t stride = (end - begin + kStreams - 1) / kStreams;
    for (std::size_t i = 0; i < stride; ++i) {
      for (std::size_t k = begin + i; k < end; k += stride) {
        const BallContact& c = contacts[k];
        // A ball asleep has no solver body and no rows.
        if (solverBodies_[static_cast<std::size_t>(c.a)] < 0 || (c.b >= 0 && solverBodies_[static_cast<std::size_t>(c.b)] < 0)) {
          continue;
        }
        order_.push_back(static_cast<std::uint32_t>(k));
      }
    }
  };
  add(ballPairs, contacts.size());
  add(0, ballPairs);
  colours_.assign(n, 0);
  colourOf_.resize(order_.size());
  std::array<std::uint32_t, kColours + 1> sizes{};
  for (std::size_t i = 0; i < order_.size(); ++i) {
    const BallContact& c = contacts[order_[i]];
    std::uint64_t& a = colours_[static_cast<std::size_t>(c.a)];
    std::uint64_t* b = c.b >= 0 ? &colours_[static_cast<std::size_t>(c.b)] : nullptr;
    const std::uint64_t taken = a | (b ? *b : 0);
    const int colour = taken == ~0ull ? kColours - 1 : std::countr_zero(~taken);
    colourOf_[i] = static_cast<std::uint8_t>(colour);
    a |= std::uint64_t(1) << colour;
    if (b) *b |= std::uint64_t(1) << colour;
    ++sizes[static_cast<std::size_t>(colour) + 1];
  }
  // By colour, keeping the order inside each (a counting sort); then the batches, four rows of
  // one colour each, and the chunks of a sweep.
  std::array<std::uint32_t, kColours + 1> start{};
  for (const std::uint8_t c : colourOf_) ++start[c + 1u];
  for (int k = 0; k < kColours; ++k) start[static_cast<std::size_t>(k) + 1] += start[static_cast<std::size_t>(k)];
  sorted_.resize(order_.size());
  std::array<std::uint32_t, kColours + 1> at = start;
  for (std::size_t i = 0; i < order_.size(); ++i) sorted_[at[colourOf_[i]]++] = order_[i];
  colourStart_.assign(kColours + 1, 0);
  sweepChunks_.clear();
  batchCount_ = 0;
  const std::int32_t fixed = static_cast<std::int32_t>(n);
  for (std::size_t k = 0; k < kColours; ++k) {
    colourStart_[k] = static_cast<std::uint32_t>(batchCount_);
    for (std::uint32_t row = start[k]; row < start[k + 1]; row += kLanes) {
      if (batches_.size() <= batchCount_) batches_.resize(batchCount_ + batchCount_ / 2 + 1);
      Batch& b = batches_[batchCount_++];
      for (int lane = 0; lane < kLanes; ++lane) {
        const std::uint32_t r = row + static_cast<std::uint32_t>(lane);
        if (r < start[k + 1]) {
          const BallContact& c = contacts[sorted_[r]];
          b.a[lane] = c.a;
          b.b[lane] = c.b >= 0 ? c.b : fixed;
          b.contact[lane] = static_cast<std::int32_t>(sorted_[r]);
        } else {
          b.a[lane] = b.b[lane] = fixed;
          b.contact[lane] = -1;
        }
      }
    }
    const std::uint32_t first = colourStart_[k], end = static_cast<std::uint32_t>(batchCount_);
    for (std::uint32_t b = first; b < end; b += kChunkBatches) sweepChunks_.push_back({b, std::min(end, b + kChunkBatches), first});
  }
  colourStart_[kColours] = static_cast<std::uint32_t>(batchCount_);
}

void BallContacts::FillRow(Batch& r, int lane, std::size_t contact, const btContactSolverInfo& info, float invDt) {
  const BallContact& c = contacts_[current_][contact];
  const bool wall = c.b < 0;
  const std::size_t ia = static_cast<std::size_t>(r.a[lane]);
  const std::size_t ib = static_cast<std::size_t>(r.b[lane]);
  const Mover& ma = movers_[ia];
  const Mover& mb = movers_[ib];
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

// One sweep over every batch, colour by colour: the rows of a colour share no ball, so its
// chunks run side by side, and a chunk starts once the colours before are done. Every ball sees
// its rows in the same order on any number of threads. Chunks are claimed in order, so a thread
// never waits for a chunk nobody has taken, and the caller alone gets through all of them.
void BallContacts::Run(Sweep sweep) {
  completed_.store(0, std::memory_order_relaxed);
  jobs_->Tasks(sweepChunks_.size(), [&](std::size_t k) {
    Chunk& chunk = sweepChunks_[k];
    for (std::uint32_t done = completed_.load(std::memory_order_acquire); done < chunk.after;
         done = completed_.load(std::memory_order_acquire)) {
      JobSystem::WaitWhile(completed_, done);
    }
    Lanes worst{};
    for (std::uint32_t i = chunk.begin; i < chunk.end; ++i) Solve(sweep, batches_[i], worst);
    chunk.worst = std::max({worst.v[0], worst.v[1], worst.v[2], worst.v[3]});
    completed_.fetch_add(chunk.end - chunk.begin, std::memory_order_acq_rel);
    completed_.notify_all();
  });
}

// Two sweeps an iteration, as Bullet orders them: every push, then every friction row against
// the pushes.
float BallContacts::SolveRows(btSolverBody* bodies) {
  Exchange(bodies, true, true);
  float worst = 0.f;
  for (const Sweep sweep : {Sweep::Pushes, Sweep::Friction}) {
    Run(sweep);
    for (const Chunk& c : sweepChunks_) worst = std::max(worst, c.worst);
  }
  Exchange(bodies, false, true);
  return worst;
}

void BallContacts::Solve(Sweep sweep, Batch& b, Lanes& worst) {
  static_assert(kLanes == 4);
  Mover* m = movers_.data();
  const std::int32_t fixed = static_cast<std::int32_t>(balls_.size());
  if (sweep == Sweep::WarmStart) {
    for (int i = 0; i < 4; ++i) {
      const float imp = b.impN.v[i];
      if (b.a[i] != fixed) {
        Mover& A = m[b.a[i]];
        const float s = A.invMass * imp;
        A.dv.x += b.nx.v[i] * s, A.dv.y += b.ny.v[i] * s, A.dv.z += b.nz.v[i] * s;
      }
      if (b.b[i] != fixed) {
        Mover& B = m[b.b[i]];
        const float s = B.invMass * imp;
        B.dv.x -= b.nx.v[i] * s, B.dv.y -= b.ny.v[i] * s, B.dv.z -= b.nz.v[i] * s;
      }
    }
    return;
  }
  if (sweep == Sweep::Pushes) {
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
      if (b.a[i] != fixed) {
        Mover& A = m[b.a[i]];
        A.dv.x += b.nx.v[i] * da.v[i], A.dv.y += b.ny.v[i] * da.v[i], A.dv.z += b.nz.v[i] * da.v[i];
      }
      if (b.b[i] != fixed) {
        Mover& B = m[b.b[i]];
        B.dv.x -= b.nx.v[i] * db.v[i], B.dv.y -= b.ny.v[i] * db.v[i], B.dv.z -= b.nz.v[i] * db.v[i];
      }
    }
    const Lanes scaled = delta * b.massN;
    worst = Max(worst, scaled * scaled);
    return;
  }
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
    if (b.a[i] != fixed) {
      Mover& A = m[b.a[i]];
      A.dv.x += b.tx.v[i] * da.v[i], A.dv.y += b.ty.v[i] * da.v[i], A.dv.z += b.tz.v[i] * da.v[i];
      A.dw.x -= b.sx.v[i] * ta.v[i], A.dw.y -= b.sy.v[i] * ta.v[i], A.dw.z -= b.sz.v[i] * ta.v[i];
    }
    if (b.b[i] != fixed) {
      Mover& B = m[b.b[i]];
      B.dv.x -= b.tx.v[i] * db.v[i], B.dv.y -= b.ty.v[i] * db.v[i], B.dv.z -= b.tz.v[i] * db.v[i];
      B.dw.x -= b.sx.v[i] * tb.v[i], B.dw.y -= b.sy.v[i] * tb.v[i], B.dw.z -= b.sz.v[i] * tb.v[i];
    }
  }
  const Lanes scaled = delta * b.massT;
  worst = Max(worst, scaled * scaled);
}

void BallContacts::FinishRows(btSolverBody* bodies) {
  std::vector<BallContact>& contacts = contacts_[current_];
  jobs_->For(batchCount_, 256, [&](std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k) {
      const Batch& b = batches_[k];
      for (int i = 0; i < kLanes; ++i) {
        if (b.contact[i] >= 0) contacts[static_cast<std::size_t>(b.contact[i])].impulse = b.impN.v[i];
      }
    }
  });
  Exchange(bodies, false, false);
  batchCount_ = 0;
  solving_ = false;
}

// Velocity changes between our movers and Bullet's solver bodies: every ball, or only those
// Bullet's own rows move as well.
void BallContacts::Exchange(btSolverBody* bodies, bool load, bool sharedOnly) {
  auto one = [&](std::size_t i) {
    const std::int32_t id = solverBodies_[i];
    if (id < 0) return;
    btSolverBody& body = bodies[id];
    Mover& m = movers_[i];
    if (load) {
      m.dv = FromBt(body.m_deltaLinearVelocity);
      m.dw = FromBt(body.m_deltaAngularVelocity);
    } else {
      body.m_deltaLinearVelocity = ToBt(m.dv);
      body.m_deltaAngularVelocity = ToBt(m.dw);
    }
  };
  if (sharedOnly) {
    for (const std::int32_t i : sharedBalls_) one(static_cast<std::size_t>(i));
    return;
  }
  jobs_->For(balls_.size(), kBallSpan, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) one(i);
  });
}

}  // namespace engine::physics_detail
