#pragma once
// The balls: dynamic bodies whose one collider is a sphere on their own object. They are not in
// Bullet's world at all (no broadphase edges, no islands, no solver bodies, no integration): a
// crowd of 1000 would pay Bullet's per-body and per-pair costs for what is a packed set of
// spheres. Here they are particles of our own, in flat arrays: positions, velocities and spins
// integrated as Bullet integrates, contacts found on a sorted grid, rows solved in slabs.
//
// Balls still meet everything else through Bullet's shapes and solver bodies: static colliders
// (roads, walls, gates), triggers, kinematic bodies (they push with their motion) and dynamic
// bodies (castle boxes: their rows with balls are solved inside Bullet's iterations on Bullet's
// solver bodies, so balls and boxes settle as one system). Sleeping follows Bullet's rule for
// islands, across both sides.
//
// The work runs on the engine's job system and its result does not depend on the number of
// threads: the grid's slabs are fixed by the balls' positions alone, and the rows of every other
// slab share no ball, so the even slabs are solved side by side, then the odd ones, in the same
// order on any number of threads.
#include <btBulletDynamicsCommon.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/jobs.hpp"
#include "engine/core/math.hpp"
#include "engine/physics/detail/ball_grid.hpp"
#include "engine/physics/detail/lanes.hpp"

struct btSolverBody;

namespace engine::physics_detail {

struct Proxy;

// Bullet's activation states, for balls: moving; at rest for longer than the sleep time (its
// island may sleep); asleep (not moved, not searched).
enum class BallActivity : std::uint8_t { Active, WantsSleep, Sleeping };

// One ball between steps, by ball slot. The world keeps the settings from the components every
// step (writing only what changed); the motion is the ball's own.
// In three cache lines by who writes them: the motion first (the thread that moved the ball),
// with what the main thread reads of every ball each step (the search's input, the poses it
// writes back), then the rest of the motion (which the main thread's sync does not read), then
// the settings (the main thread, when they change). On a machine whose cores share no cache,
// each line read from another core costs a transfer.
struct alignas(64) Ball {
  Vector3 position{0.f};  // the sphere's centre, its centre of mass
  Quaternion rotation = QuaternionIdentity();
  float radius = 0.f;
  std::uint32_t movedIn = 0;  // the step it last moved in
  BallActivity activity = BallActivity::Active;
  bool live = false;  // shown and enabled: simulated
  Vector3 velocity{0.f}, spin{0.f};

  Vector3 force{0.f}, torque{0.f};  // added by the game for the next step
  float deactivation = 0.f;  // seconds below the sleeping speeds
  std::uint32_t island = 0;  // while asleep: the island it fell asleep with

  alignas(64) Vector3 gravity{0.f};
  float invMass = 1.f;
  float invInertia = 0.f;  // a sphere's, the same about every axis, times the angular factor
  float angularFactor = 1.f;
  float friction = 0.6f;
  float restitution = 0.f;
  std::uint32_t colliderId = 0;
  std::int32_t colliderSlot = -1;
  std::int32_t body = -1;  // the world's body slot
  std::int32_t layer = 0;
  std::uint32_t layerBit = 1;
  const Proxy* proxy = nullptr;
};
static_assert(sizeof(Ball) == 3 * 64, "a ball is three cache lines");

// What a ball can meet besides balls: a collider of Bullet's world, as it stands this step.
enum class ObjectKind : std::uint8_t { Static, Trigger, Kinematic, Dynamic };
struct BallObject {
  btTransform pose;            // the collider's shape in the world
  Vector3 min{0.f}, max{0.f};  // its bounds
  Vector3 half{0.f};           // a box's half extents (with its margin)
  float radius = 0.f;          // a sphere's radius
  bool sphere = false;
  ObjectKind kind = ObjectKind::Static;
  const Proxy* proxy = nullptr;  // the Bullet object's: the pair rules, trigger candidates
  btRigidBody* body = nullptr;   // kinematic or dynamic: the body it belongs to
  std::uint32_t colliderId = 0;
  std::int32_t colliderSlot = -1;
  float friction = 0.f, restitution = 0.f;
  float breaking = 0.f;  // Bullet's breaking threshold of the shape (its bounding disc)
  // A body's motion as the step begins (a kinematic one's from its move), about its centre.
  Vector3 velocity{0.f}, spin{0.f}, center{0.f};
};

struct BallContact {
  std::int32_t a = 0;        // this step's index of the ball (in grid order)
  std::int32_t b = -1;       // the other ball's, or -1 against an object
  std::int32_t object = -1;  // this step's object when b is -1
  Vector3 normal{0.f, 1.f, 0.f};  // from b (or the object) towards a
  Vector3 point{0.f};             // between the two surfaces, as the step began
  Vector3 onOther{0.f};           // the point on the object's surface
  float gap = 0.f;                // surface distance, negative while overlapping
  float impulse = 0.f;            // normal impulse of the last solve: the next warm start
  // The contact cache: kept under the ball slot of its owner (the ball of the lower collider id,
  // or the ball against an object), found again by the other side's collider id.
  std::int32_t owner = -1;
  std::uint32_t otherId = 0;
  bool fresh = false;  // began touching this step
};


struct World;

class Balls {
 public:
  Balls();
  ~Balls();
  Balls(const Balls&) = delete;
  Balls& operator=(const Balls&) = delete;

  void SetJobs(JobSystem& jobs) { jobs_ = &jobs; }
  // Tables for `count` balls, made once (the step allocates nothing while the count stays).
  void Reserve(std::size_t count);
  // Bullet's sleeping speeds.
  void SetSleepSpeeds(float linear, float angular) {
    sleepLinear2_ = linear * linear;
    sleepAngular2_ = angular * angular;
  }

  // --- the set (the world keeps it from the components) ---
  int Add(const Ball& ball);
  void Remove(int slot);
  Ball& at(int slot) { return balls_[static_cast<std::size_t>(slot)]; }
  const Ball& at(int slot) const { return balls_[static_cast<std::size_t>(slot)]; }
  // Shown, hidden, switched on or off: the set of live balls changes.
  void MarkLiveDirty() { liveDirty_ = true; }
  // Moved by the game while asleep: the sleeping grid changes.
  void MarkSleepingDirty() { sleepingDirty_ = true; }
  // Wakes a ball (a velocity set, a force, a move); a sleeping one wakes its island.
  void Wake(int slot);
  void PutToSleep(int slot);

  // --- the step ---
  // Before Bullet's step: the islands that wake, this step's moving balls, their contacts with
  // each other and with `objects` (kept until the next Find), trigger candidates, and the
  // islands that fall asleep. Bodies of Bullet's that a moving island holds are kept awake for
  // the step; AfterStep() lets them want to sleep again.
  void Find(const World& world, float dt, std::span<const BallObject> objects,
            std::vector<std::pair<const Proxy*, const Proxy*>>& triggerCandidates);
  void AfterStep();
  // Inside Bullet's solver, with its solver bodies: the rows made once, solved after Bullet's
  // rows in every iteration, the impulses kept and the balls moved. Solve() does it all
  // when Bullet had nothing to solve.
  bool pending() const { return pending_; }
  bool solving() const { return solving_; }
  // Some ball meets a dynamic body of Bullet's: the rows are solved inside Bullet's iterations.
  bool coupled() const { return coupled_; }
  void SetupRows(btSolverBody* bodies, int count, const btContactSolverInfo& info);
  void SolveIteration(btSolverBody* bodies);
  void FinishRows(btSolverBody* bodies);
  void Solve(const btContactSolverInfo& info);

  // The live balls by slot, in slot order, and whether one moved in this step.
  std::span<const std::int32_t> live() const { return live_; }
  bool movedNow(const Ball& b) const { return b.movedIn == step_; }
  // This step's moving balls, by slot, in grid order (the indices contacts use).
  std::span<const std::int32_t> moving() const { return order_; }
  bool moved(std::int32_t k) const { return stepping_[static_cast<std::size_t>(k)] != 0; }
  template <class F>
  void ForEachContact(F&& f) const {
    for (std::size_t r = 0; r < regionCount_; ++r) {
      for (const BallContact& c : regions_[r].contacts) f(c);
    }
    for (const BallContact& c : bodyContacts_) f(c);
  }
  // The contacts that began touching this step (all of them when `all`), in the order
  // ForEachContact gives them: each slab lists its own, so the main thread reads only those.
  template <class F>
  void ForEachFreshContact(bool all, F&& f) const {
    if (all) return ForEachContact(f);
    for (std::size_t r = 0; r < regionCount_; ++r) {
      const Region& region = regions_[r];
      for (const std::uint32_t i : region.fresh) f(region.contacts[i]);
    }
    for (const BallContact& c : bodyContacts_) {
      if (c.fresh) f(c);
    }
  }
  std::size_t contactCount() const;
  const BallObject& object(std::int32_t index) const { return objects_[static_cast<std::size_t>(index)]; }
  // Balls (shown or not: the caller reads activity) whose bounds, where the last step left
  // them, meet a box, by slot.
  template <class F>
  void ForEachInBox(const Vector3& min, const Vector3& max, F&& f) const {
    for (std::size_t slot = 0; slot < balls_.size(); ++slot) {
      const Ball& b = balls_[slot];
      const Vector3& p = b.position;
      if (b.body >= 0 && p.x + b.radius >= min.x && p.x - b.radius <= max.x && p.y + b.radius >= min.y &&
          p.y - b.radius <= max.y && p.z + b.radius >= min.z && p.z - b.radius <= max.z) {
        f(static_cast<int>(slot));
      }
    }
  }

  // Slabs of about this many balls, at most this many (a fixed split: the same on any threads).
  static constexpr std::size_t kBallsPerRegion = 64;
  static constexpr std::size_t kMaxRegions = 32;
  static constexpr std::size_t kSlabsPerThread = 3;  // at least, for each thread a solve takes

 private:
  // A ball inside the solver: the velocity change of this solve beside its inverse mass, the
  // spin change beside its inverse inertia (two vectors of four).
  struct Mover {
    Lanes dv;
    Lanes dw;
  };
  // Its velocities as the solve starts, with this step's forces (Bullet reads them so).
  struct Start {
    Vector3 velocity{0.f}, bare{0.f};  // bare: without this step's forces
    Vector3 spin{0.f}, spinWithTorque{0.f};
  };
  // What the search reads of a ball, in grid order.
  struct Entry {
    std::uint32_t layerBit = 1, mask = 0, colliderId = 0;
    std::int32_t slot = -1;
    float radius = 0.f, friction = 0.f, restitution = 0.f;
    const Proxy* proxy = nullptr;
  };
  static constexpr int kLanes = 4;
  // Rows solved four at a time: no ball appears twice in a batch, so solving them together is
  // the same as one after the other. Idle lanes work on a mover of no mass.
  struct Batch {
    Lanes nx, ny, nz, jacN, rhsN, impN;
    Lanes tx, ty, tz, sx, sy, sz, ra, rb, jacT, rhsT, impT, mu;
    std::int32_t a[kLanes], b[kLanes], contact[kLanes];
  };
  struct Candidate {
    std::int32_t ball = 0;  // grid order
    std::int32_t object = 0;
  };
  // A contact as the contact cache keeps it.
  struct Kept {
    std::int32_t owner = -1;
    std::uint32_t otherId = 0;
    float impulse = 0.f;
  };
  // A slab of the grid: whole layers along its longest axis, so the rows of one slab reach the
  // next slab at most.
  struct Region {
    std::uint32_t firstLayer = 0, endLayer = 0;
    std::uint32_t begin = 0, end = 0;  // balls, in grid order
    std::int32_t idle = 0;             // its mover of no mass
    std::vector<BallContact> contacts;  // against objects first, in ball order, then pairs
    std::size_t objectContacts = 0;
    std::vector<BallContact> bodyContacts;  // against dynamic bodies: merged into the step's
    std::vector<std::pair<std::int32_t, std::int32_t>> neighbours;
    std::vector<Batch> batches;
    std::size_t objectBatches = 0;  // the first batches, against objects
    // Its balls' colliders of Bullet's: candidates by ball (from begin), trigger pairs, and the
    // dynamic bodies reached (islands).
    std::vector<Candidate> candidates, scratch;
    std::vector<std::uint32_t> candidateStart;
    std::vector<std::pair<const Proxy*, const Proxy*>> triggers;
    std::vector<std::pair<btRigidBody*, std::int32_t>> touched;
    std::vector<std::uint32_t> fresh;  // its contacts that began touching this step
    std::vector<Kept> kept;  // its contacts after its motion, in order
    std::uint32_t keptIn = 0;  // the step they are of
  };
  // A row between a ball and a dynamic body of Bullet's, solved on Bullet's solver body (none:
  // the body is not in Bullet's solve and stays as it moves).
  struct BodyRow {
    std::int32_t contact = 0, ball = 0, solverBody = -1;
    Vector3 n{0.f}, t{0.f}, spinA{0.f};     // spinA: the ball's turning axis of the friction row
    Vector3 linearN{0.f}, linearT{0.f};     // the body's velocity change per unit impulse
    Vector3 crossN{0.f}, crossT{0.f};       // rB x n, rB x t
    Vector3 angularN{0.f}, angularT{0.f};   // the body's spin change per unit impulse
    float invMassA = 0.f, turnA = 0.f;      // the ball's
    float jacN = 0.f, rhsN = 0.f, impN = 0.f;
    float jacT = 0.f, rhsT = 0.f, impT = 0.f, mu = 0.f;
  };
  struct Previous {
    std::uint32_t otherId = 0;
    float impulse = 0.f;
  };
  struct Dormant : Kept {
    std::uint32_t island = 0;
  };

  // balls.cpp: the set, waking and sleeping, moving.
  void RefreshLive();
  void Wakes(const World& world);
  void WakeIslands();
  void Islands();
  void HoldAwake(btRigidBody* body);
  void Integrate(std::size_t begin, std::size_t end, float dt);
  // ball_search.cpp: the grid, pairs, objects, the contact cache.
  void SortMoving();
  void IndexPrevious();
  const Previous* FindPrevious(std::int32_t owner, std::uint32_t otherId) const;
  void GatherAsleep(const World& world, std::vector<std::pair<const Proxy*, const Proxy*>>& triggerCandidates);
  void GatherObjects(Region& r);
  void MakeRegions();
  void SearchRegion(Region& r);
  void Pair(Region& r, std::uint32_t i, std::uint32_t j);
  Entry EntryOf(std::uint32_t k) const;
  void ObjectContact(Region& r, std::int32_t k, std::int32_t index);
  void Touch(std::vector<BallContact>& out, BallContact& c, float breaking) const;
  // ball_rows.cpp: the rows and their solve.
  void SetupRegion(Region& r);
  void FillBatch(Batch& batch, const Region& region) const;
  void SetupBodyRows(btSolverBody* bodies, int count);
  void SolvePushes(Region& r);
  void SolveFriction(Region& r);
  void SolveBodyRows(btSolverBody* bodies);
  void FinishRegion(Region& r);
  // Steps of every slab on the job system (ball_rows.cpp tells the rule), in blocks of slabs a
  // thread each.
  void CutBlocks();
  using SlabStep = void (*)(void* context, Region& region, std::uint32_t step);
  void RunSlabsWith(std::uint32_t steps, bool ordered, SlabStep run, void* context);
  template <class F>
  void RunSlabs(std::uint32_t steps, bool ordered, F&& f) {
    RunSlabsWith(
        steps, ordered,
        [](void* context, Region& region, std::uint32_t step) { (*static_cast<std::remove_reference_t<F>*>(context))(region, step); },
        &f);
  }

  JobSystem alone_{1};
  JobSystem* jobs_ = &alone_;
  std::vector<Ball> balls_;
  std::vector<std::int32_t> free_;
  std::vector<std::int32_t> live_;  // live balls by slot, in slot order
  bool liveDirty_ = true;
  std::vector<std::int32_t> sleeping_;  // live sleeping balls, in slot order (the sleeping grid's input)
  std::vector<std::uint32_t> waking_;   // islands to wake before the next search
  bool sleepingDirty_ = true;
  std::uint32_t nextIsland_ = 1;
  std::size_t reserved_ = 0;
  float sleepLinear2_ = 0.01f, sleepAngular2_ = 0.01f;

  // This step: the moving balls in grid order, their movers and start velocities.
  BallGrid grid_, sleepGrid_;
  std::vector<Vector4> points_;  // scratch: centres and radii for a grid
  std::vector<std::int32_t> scratchSlots_;
  std::vector<std::int32_t> order_;  // grid order -> slot
  std::vector<Entry> entries_;
  std::vector<Entry> edge_;  // by grid order, for the first layer of every slab but the first
  std::vector<std::uint8_t> stepping_;  // grid order: solved and moved this step
  std::vector<Mover> movers_;  // grid order, then the regions' idle movers
  std::vector<Start> starts_;
  std::vector<Region> regions_;
  std::size_t regionCount_ = 0;
  std::span<const BallObject> objects_;
  const World* world_ = nullptr;  // during Find
  std::vector<BallContact> bodyContacts_;  // against dynamic bodies of Bullet's
  std::vector<BodyRow> bodyRows_;
  std::vector<btRigidBody*> keptAwake_;
  std::vector<std::pair<btRigidBody*, std::int32_t>> bodyOwner_;  // scratch: bodies a ball reaches
  std::vector<std::int32_t> unions_;  // union-find over grid order
  std::vector<std::uint8_t> islandAwake_;
  // The contact cache.
  std::vector<std::uint32_t> previousStart_;  // by owner slot
  std::vector<Previous> previous_;
  std::vector<Dormant> dormant_;   // contacts of sleeping islands
  std::vector<Dormant> carried_;   // scratch: last step's contacts and woken dormant ones
  btContactSolverInfo info_;
  float dt_ = 0.f, invDt_ = 0.f;
  std::uint32_t step_ = 0;  // steps found, from 1
  float largest_ = 0.f, largestAsleep_ = 0.f;  // radii
  bool pending_ = false, solving_ = false;
  bool anyResting_ = false;  // a moving ball wants to sleep: islands are looked for
  bool coupled_ = false;
  // Steps each slab has taken and finished in RunSlabs (a cache line each), and all of them.
  struct alignas(64) Progress {
    std::atomic<std::uint32_t> claimed{0}, done{0};
  };
  std::array<Progress, kMaxRegions> progress_;
  std::array<std::uint32_t, kMaxRegions + 1> blockStart_{};
  std::size_t blocks_ = 1;
  alignas(64) std::atomic<std::uint32_t> finished_{0};
};

}  // namespace engine::physics_detail
