#pragma once
// Contacts between balls (dynamic bodies whose one collider is a sphere), kept out of Bullet's
// pair cache. A crowd of 1000 balls has some 3000 such contacts; Bullet would give each a pair,
// an algorithm, a manifold and a general solver row. Here the pairs come from a uniform grid and
// the rows, in flat arrays, are solved inside Bullet's own solver iterations against Bullet's
// solver bodies, so balls, walls and boxes still settle as one system.
//
// The contact follows Bullet's one-point sphere contact: it starts when the spheres touch, lasts
// while the gap stays under Bullet's breaking threshold, is warm-started from the previous step
// and gets Bullet's row set-up (normal row with the same error reduction, one friction row along
// the sliding direction, friction and restitution combined by product).
//
// The work runs on the engine's job system, and its result does not depend on the number of
// threads: pairs are searched in fixed chunks of the grid and merged in chunk order, and the rows
// are solved colour by colour, where the rows of one colour share no ball (so they may be solved
// side by side) and the colours follow from the contacts alone.
#include <btBulletDynamicsCommon.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "engine/core/jobs.hpp"
#include "engine/core/math.hpp"

struct btSolverBody;

namespace engine::physics_detail {

// One ball as the world hands it in, every step, in body-slot order.
struct BallInfo {
  btRigidBody* body = nullptr;
  std::uint32_t colliderId = 0;  // creation order of its collider: pair keys and event order
  std::int32_t colliderSlot = -1;
  float radius = 0.f;
  float friction = 0.f, restitution = 0.f;
  std::int32_t layer = 0;
  std::uint32_t layerBit = 1;
};

// A static collider (no body) that a ball's bounds meet, as the broadphase reports it.
struct WallInfo {
  const btCollisionObject* object = nullptr;  // its shape is a btBoxShape or a btSphereShape
  std::uint32_t colliderId = 0;
  std::int32_t colliderSlot = -1;
  float friction = 0.f, restitution = 0.f;
};

struct BallContact {
  std::uint64_t key = 0;
  std::int32_t a = 0;   // index into this step's balls
  std::int32_t b = -1;  // the other ball, or -1 against a wall
  WallInfo wall;        // the wall when b is -1
  Vector3 normal{0.f, 1.f, 0.f};  // from b (or the wall) towards a
  Vector3 point{0.f};             // between the two surfaces, as the step began
  float gap = 0.f;                // surface distance, negative while overlapping
  float impulse = 0.f;            // normal impulse of the last solve, the next warm start
  // The contact cache: kept under the collider slot of its owner (the ball of the lower collider
  // id, or the ball against a wall), found again by the other side's collider id.
  std::int32_t ownerSlot = -1;
  std::uint32_t otherId = 0;
  bool fresh = false;  // began touching this step
};

// Four floats, one per row of a batch.
struct alignas(16) Lanes {
  float v[4];
};

class BallContacts {
 public:
  // The threads the work is split over; until set, all of it runs on the caller.
  void SetJobs(JobSystem& jobs) { jobs_ = &jobs; }
  // Before the balls of a step are added; `bodies` bounds their number. The tables are sized
  // for that many balls once (a crowd has a few contacts each), so steps allocate nothing.
  void Begin(std::size_t bodies);
  void Add(const BallInfo& ball) {
    balls_.push_back(ball);
    if (ball.radius > largest_) largest_ = ball.radius;
  }
  // This step's contacts between balls from their current poses; `layerMasks` is the
  // collision matrix. Then, during Bullet's step, the walls each ball's bounds meet.
  void Find(const std::array<std::uint32_t, 32>& layerMasks);
  void AddWall(std::int32_t ball, const WallInfo& wall) { walls_.emplace_back(ball, wall); }

  std::span<const BallInfo> balls() const { return balls_; }
  std::span<const BallContact> contacts() const { return contacts_[current_]; }
  // Ball pairs near enough to share a simulation island (Bullet joins bodies whose bounds meet).
  std::span<const std::pair<std::int32_t, std::int32_t>> neighbours() const { return neighbours_; }

  // Inside Bullet's solver, with its solver bodies (every body in one batch): the rows are made
  // once per step, solved once per iteration after Bullet's rows, and their impulses kept.
  // `shared` marks the solver bodies Bullet's own rows move: only those are exchanged with
  // Bullet in every iteration, the others once before and once after.
  bool pending() const { return pending_; }  // contacts found, rows not made yet
  bool solving() const { return solving_; }  // rows made, not finished yet
  void SetupRows(btSolverBody* bodies, int count, const btContactSolverInfo& info, std::span<const std::uint8_t> shared);
  float SolveRows(btSolverBody* bodies);  // the largest squared residual, as Bullet counts it
  void FinishRows(btSolverBody* bodies);

 private:
  struct Sphere {
    Vector3 position{0.f};
    float radius = 0.f;
    std::uint64_t cell = 0;
    std::int32_t ball = 0;
    std::uint32_t layerBit = 0;
    std::uint32_t mask = 0;  // layers it collides with
  };
  // A ball inside the solver: its mass and the velocity change of this solve (32 bytes).
  struct Mover {
    Vector3 dv{0.f};
    float invMass = 0.f;
    Vector3 dw{0.f};
    float invInertia = 0.f;  // a sphere's, the same about every axis, times the angular factor
  };
  // Its velocities as the solve starts (with this step's forces, as Bullet reads them).
  struct Start {
    Vector3 velocity{0.f}, bare{0.f};  // bare: without this step's forces
    Vector3 spin{0.f}, spinWithTorque{0.f};
  };
  // Rows solved four at a time: no ball appears twice in a batch (the wall's fixed mover may),
  // so solving them together is the same as one after the other. Lanes left over are idle rows
  // on the fixed mover, which is read and never written.
  static constexpr int kLanes = 4;
  struct Batch {
    std::int32_t a[kLanes], b[kLanes], contact[kLanes];
    Lanes nx, ny, nz, jacN, massN, rhsN, impN;
    Lanes tx, ty, tz, sx, sy, sz, ra, rb, jacT, massT, rhsT, impT, mu;
  };
  enum class Sweep { WarmStart, Pushes, Friction };
  static constexpr int kColours = 64;
  static constexpr std::uint32_t kChunkBatches = 16;
  // What one chunk of the pair search found, merged in chunk order.
  struct ChunkOut {
    std::vector<BallContact> contacts;
    std::vector<std::pair<std::int32_t, std::int32_t>> neighbours;
    std::size_t contactsAt = 0, neighboursAt = 0;  // where they go in the merged lists
  };
  struct PreviousContact {
    std::uint32_t otherId = 0;
    float impulse = 0.f;
  };

  // Finding (ball_contacts.cpp).
  void IndexPrevious();
  const PreviousContact* Previous(std::int32_t ownerSlot, std::uint32_t otherId) const;
  void Search(std::size_t begin, std::size_t end, int shift, ChunkOut& out) const;
  void Consider(const Sphere& s, const Sphere& t, ChunkOut& out) const;
  void Touch(ChunkOut& out, std::int32_t a, std::int32_t b, const WallInfo* wall, Vector3 normal, Vector3 point,
             float gap, float breaking) const;
  void FindWalls();
  void Merge(std::span<ChunkOut> chunks, std::size_t count, bool neighbours);

  // Rows (ball_rows.cpp).
  void Colour(std::size_t ballPairs);
  void FillRow(Batch& batch, int lane, std::size_t contact, const btContactSolverInfo& info, float invDt);
  void Run(Sweep sweep);
  void Solve(Sweep sweep, Batch& b, Lanes& worst);
  void Exchange(btSolverBody* bodies, bool load, bool sharedOnly);

  // Balls per task of the per-ball loops.
  static constexpr std::size_t kBallSpan = 256;

  JobSystem alone_{1};
  JobSystem* jobs_ = &alone_;
  std::vector<BallInfo> balls_;
  float largest_ = 0.f;
  std::vector<Sphere> spheres_;  // in grid order
  std::vector<std::uint32_t> bucketStart_;
  std::vector<std::uint64_t> cellOf_;  // by ball, this step
  std::vector<Vector3> positions_;  // by ball, as the step began
  std::vector<BallContact> contacts_[2];
  int current_ = 0;
  std::vector<std::uint32_t> previousStart_;  // by owner slot, into previous_
  std::vector<PreviousContact> previous_;
  std::vector<ChunkOut> chunks_;
  std::vector<std::pair<std::int32_t, std::int32_t>> neighbours_;
  std::vector<std::pair<std::int32_t, WallInfo>> walls_;
  // The rows in solving order: by colour, and in each colour walls first, then the pairs, each
  // taken from eight places along the contact list.
  std::vector<std::uint32_t> order_, sorted_;
  std::vector<std::uint8_t> colourOf_;     // by row of order_
  std::vector<std::uint64_t> colours_;     // per ball: the colours its rows have
  std::vector<std::uint32_t> colourStart_;  // first batch of each colour, and the end
  std::size_t batchCount_ = 0;
  // A sweep's tasks: a few batches of one colour each, which start once every batch of the
  // colours before is done.
  struct Chunk {
    std::uint32_t begin = 0, end = 0;  // batches
    std::uint32_t after = 0;           // batches done before it may start
    float worst = 0.f;
  };
  std::vector<Chunk> sweepChunks_;
  alignas(64) std::atomic<std::uint32_t> completed_{0};
  std::vector<Mover> movers_;  // the balls, then the fixed mover
  std::vector<std::int32_t> solverBodies_;  // each ball's Bullet solver body, or -1
  std::vector<std::int32_t> sharedBalls_;   // balls Bullet's own rows move too
  std::vector<Start> starts_;
  std::vector<Batch> batches_;
  std::size_t reservedFor_ = 0;
  bool pending_ = false, solving_ = false;
};

}  // namespace engine::physics_detail
