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
#include <btBulletDynamicsCommon.h>

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "engine/core/math.hpp"
#include "engine/physics/detail/pair_set.hpp"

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
  bool fresh = false;             // began touching this step
};

// Four floats, one per row of a batch.
struct alignas(16) Lanes {
  float v[4];
};

class BallContacts {
 public:
  // Before the balls of a step are added; `bodies` bounds their number. The tables are sized
  // for that many balls once (a crowd has a few contacts each), so steps allocate nothing.
  void Begin(std::size_t bodies);
  void Add(const BallInfo& ball) { balls_.push_back(ball); }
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
  bool pending() const { return pending_; }  // contacts found, rows not made yet
  bool solving() const { return solving_; }  // rows made, not finished yet
  void SetupRows(btSolverBody* bodies, int count, const btContactSolverInfo& info);
  float SolveRows(btSolverBody* bodies);  // the largest squared residual, as Bullet counts it
  void FinishRows();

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
  // on the fixed mover.
  static constexpr int kLanes = 4;
  struct Batch {
    std::int32_t a[kLanes], b[kLanes], contact[kLanes];
    Lanes nx, ny, nz, jacN, massN, rhsN, impN;
    Lanes tx, ty, tz, sx, sy, sz, ra, rb, jacT, massT, rhsT, impT, mu;
  };
  std::pair<Batch*, int> LaneFor(std::int32_t a, std::int32_t b);
  void CloseBatch();
  void FindWalls();
  void Touch(std::int32_t a, std::int32_t b, const WallInfo* wall, std::uint64_t key, Vector3 normal, Vector3 point,
             float gap, float breaking);
  void AddRow(std::size_t contact, const btContactSolverInfo& info, float invDt);
  void Consider(const Sphere& s, const Sphere& t);
  void LoadDeltas(const btSolverBody* bodies);
  void StoreDeltas(btSolverBody* bodies) const;

  std::vector<BallInfo> balls_;
  std::vector<Sphere> spheres_;  // in grid order
  std::vector<std::uint32_t> bucketStart_;
  std::vector<std::uint64_t> cellOf_;  // by ball, this step
  std::vector<Vector3> positions_;  // by ball, as the step began
  std::vector<BallContact> contacts_[2];
  PairSet index_[2];  // key -> contact index, per generation
  int current_ = 0;
  std::vector<std::pair<std::int32_t, std::int32_t>> neighbours_;
  std::vector<std::pair<std::int32_t, WallInfo>> walls_;
  std::vector<Mover> movers_;  // the balls, then the fixed mover walls push against
  std::vector<std::int32_t> solverBodies_;  // each mover's Bullet solver body, or -1
  std::vector<Start> starts_;
  std::vector<Batch> batches_;
  int lane_ = kLanes;  // next free lane of the last batch
  std::vector<std::int32_t> batchOf_;  // per mover: the last batch it went into
  std::size_t reservedFor_ = 0;
  bool pending_ = false, solving_ = false;
};

}  // namespace engine::physics_detail
