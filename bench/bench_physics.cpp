// Cost of one physics step in the track's tube: 24 road boxes around the axis (radius 2.5,
// 100 long), 30 trigger gates on a turning parent, 250 to 2000 balls of radius 0.3 rolling down
// under gravity that leans towards +Z.
//   Spread: the balls roll down spread along the whole tube (its first seconds).
//   Packed: the same run later, when the balls have rolled into a heap at the closed far end.
//   Clump:  a deep clump rolling down an open tube, balls leaving the end re-enter at the start
//           (the hardest case: nothing rests).
//
// Sides: "Ours" is the engine's PhysicsWorld with its components, on 1 and on 4 threads of the
// engine's job system; "Tuned" is plain Bullet set up as an expert would for this scene (Bullet's
// sphere-box algorithm registered, sweep and prune, pools sized up front, 6 iterations, no
// gyroscopic term, static bounds updated only where something moved); "Defaults" is plain Bullet
// as it comes. Tuned and ours are measured interleaved in one process, in alternating blocks of
// steps, so that the machine's noise hits both alike; `ratio` is a side's median step over
// Tuned's. Every side reports behaviour counters (mean forward speed, mean speed, mean height,
// overlap, balls sunk into the wall, balls escaped) so that the speed is seen to keep the motion.
#include <benchmark/benchmark.h>

#include <BulletCollision/CollisionDispatch/btSphereBoxCollisionAlgorithm.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/alloc_counter.hpp"
#include "engine/core/engine.hpp"
#include "engine/physics/physics.hpp"

using namespace engine;

namespace {

constexpr float kDt = 0.02f;
constexpr float kBallRadius = 0.3f;
constexpr float kTubeRadius = 2.5f;
constexpr float kTubeLength = 100.f;
constexpr float kDrag = 0.5f;
constexpr float kAngularDrag = 0.05f;
// Combined by product: balls roll on the road (0.2) and slip past each other (0.04).
constexpr float kRoadFriction = 1.f;
constexpr float kBallFriction = 0.2f;
constexpr int kSpreadWarmup = 50;
constexpr int kPackedWarmup = 2000;  // 40 s: every ball has reached the far end
constexpr int kClumpWarmup = 150;
constexpr float kTurnPerStep = 0.5f;  // degrees of the gate parent per step
const Vector3 kGravity(0.f, -9.81f, 2.5f);
constexpr int kBallCounts[] = {250, 1000, 2000};

struct Block {
  Vector3 position;
  Quaternion rotation;
  Vector3 half;
};

enum class Case { Spread, Packed, Clump };
constexpr Case kCases[] = {Case::Spread, Case::Packed, Case::Clump};
const char* Name(Case c) { return c == Case::Spread ? "Spread" : (c == Case::Packed ? "Packed" : "Clump"); }

struct TubeScene {
  std::vector<Block> roads;  // world poses, walls included
  std::vector<Block> gates;  // poses relative to the turning parent
  std::vector<Vector3> balls;
  bool wrap = false;  // open far end: balls leaving it start again at the near end
  int warmup = 0;
};

TubeScene MakeScene(Case c, int balls) {
  const bool clump = c == Case::Clump;
  TubeScene s;
  const float thickness = 0.5f;
  const float width = 2.f * 3.14159265f * kTubeRadius / 24.f + 0.05f;
  for (int k = 0; k < 24; ++k) {
    const float deg = 15.f * static_cast<float>(k);
    const float rad = deg * kDeg2Rad;
    const float r = kTubeRadius + thickness * 0.5f;
    s.roads.push_back({{r * std::cos(rad), r * std::sin(rad), kTubeLength * 0.5f},
                       AngleAxis(deg - 90.f, {0, 0, 1}),
                       {width * 0.5f, thickness * 0.5f, kTubeLength * 0.5f + 3.f}});
  }
  for (int k = 0; k < 30; ++k) {
    const float deg = 120.f * static_cast<float>(k % 3) + 7.f * static_cast<float>(k);
    const float rad = deg * kDeg2Rad;
    const float r = kTubeRadius - 0.9f;
    s.gates.push_back({{r * std::cos(rad), r * std::sin(rad), 3.f + 3.2f * static_cast<float>(k)},
                       AngleAxis(deg - 90.f, {0, 0, 1}),
                       {0.8f, 0.9f, 0.15f}});
  }
  s.roads.push_back({{0, 0, -0.25f}, QuaternionIdentity(), {3, 3, 0.25f}});
  s.wrap = clump;
  if (!s.wrap) s.roads.push_back({{0, 0, kTubeLength + 0.25f}, QuaternionIdentity(), {3, 3, 0.25f}});
  s.warmup = c == Case::Spread ? kSpreadWarmup : (c == Case::Packed ? kPackedWarmup : kClumpWarmup);

  // A hexagonal lattice in the lower part of the cross-section; spread and packed: layers along
  // the whole tube; the clump: a deep pile in one short stretch. Neighbours start 0.62 apart, none
  // touching.
  // More balls than two layers hold along the tube fill the section higher.
  const float step = 2.f * kBallRadius + 0.02f;
  const float reach = kTubeRadius - kBallRadius - 0.05f;
  const int maxRows = static_cast<int>((kTubeLength - 4.f) / step);
  std::vector<Vector2> section;
  for (float yMax = clump ? 0.4f : -0.9f;; yMax += step * 0.866f) {
    section.clear();
    int row = 0;
    for (float y = -2.1f; y <= yMax; y += step * 0.866f, ++row) {
      const float shift = (row % 2) ? 0.f : step * 0.5f;
      for (float x = -2.2f - shift; x <= 2.2f; x += step) {
        if (x * x + y * y <= reach * reach) section.push_back({x, y});
      }
    }
    if (clump || static_cast<int>(section.size()) * maxRows >= balls) break;
  }
  const int perRow = static_cast<int>(section.size());
  const int rows = (balls + perRow - 1) / perRow;
  const float dz = clump ? step : std::max(step, (kTubeLength - 4.f) / static_cast<float>(rows));
  for (int i = 0; i < balls; ++i) {
    const Vector2 p = section[static_cast<std::size_t>(i % perRow)];
    s.balls.push_back({p.x, p.y, 1.f + dz * static_cast<float>(i / perRow)});
  }
  return s;
}

struct Motion {
  double meanForward = 0, meanHeight = 0;
  double meanSpeed = 0;  // a heap at rest is near 0; one that boils is not
  int escaped = 0;
  int sunk = 0;  // more than 0.05 into the wall
  // How far balls sink into each other: mean over overlapping pairs, and the deepest.
  double meanOverlap = 0, maxOverlap = 0;
};

Motion Measure(const std::vector<Vector3>& positions, const std::vector<Vector3>& velocities, bool closedEnd) {
  Motion b;
  for (std::size_t i = 0; i < positions.size(); ++i) {
    b.meanForward += velocities[i].z;
    b.meanSpeed += glm::length(velocities[i]);
    b.meanHeight += positions[i].y;
    const Vector3 p = positions[i];
    const float r = std::sqrt(p.x * p.x + p.y * p.y);
    if (r > kTubeRadius + 0.05f || p.z < -0.5f || (closedEnd && p.z > kTubeLength + 0.05f)) ++b.escaped;
    if (r > kTubeRadius - kBallRadius + 0.05f) ++b.sunk;
  }
  b.meanForward /= static_cast<double>(positions.size());
  b.meanSpeed /= static_cast<double>(positions.size());
  b.meanHeight /= static_cast<double>(positions.size());
  int overlapping = 0;
  for (std::size_t i = 0; i < positions.size(); ++i) {
    for (std::size_t j = i + 1; j < positions.size(); ++j) {
      const double depth = 2.0 * kBallRadius - glm::length(positions[i] - positions[j]);
      if (depth <= 0.0) continue;
      ++overlapping;
      b.meanOverlap += depth;
      b.maxOverlap = std::max(b.maxOverlap, depth);
    }
  }
  if (overlapping > 0) b.meanOverlap /= overlapping;
  return b;
}

// A world stepping the tube scene.
class Side {
 public:
  virtual ~Side() = default;
  virtual void Step() = 0;
  virtual void Read(std::vector<Vector3>& positions, std::vector<Vector3>& velocities) const = 0;
  virtual int manifolds() const = 0;
  bool wrap() const { return scene_.wrap; }
  int warmup() const { return scene_.warmup; }

 protected:
  explicit Side(TubeScene scene) : scene_(std::move(scene)) {}
  TubeScene scene_;
  float angle_ = 0;
};

// --- Ours ---------------------------------------------------------------------------------------

class OursSide final : public Side {
 public:
  OursSide(Case which, int balls, PhysicsSettings settings, int threads)
      : Side(MakeScene(which, balls)), engine_(Options(threads)), world_(engine_.AddSystem<PhysicsWorld>(settings)) {
    world_.SetGravity(kGravity);
    auto solid = [](const Block& b, Transform* parent, bool trigger) {
      auto& go = CreateGameObject(trigger ? "gate" : "road", parent);
      go.transform().SetLocalPosition(b.position);
      go.transform().SetLocalRotation(b.rotation);
      auto& c = go.AddComponent<BoxCollider>();
      c.SetSize(b.half * 2.f);
      c.SetTrigger(trigger);
      c.friction = kRoadFriction;
    };
    for (const Block& b : scene_.roads) solid(b, nullptr, false);
    rotator_ = &CreateGameObject("rotator");
    for (const Block& b : scene_.gates) solid(b, &rotator_->transform(), true);
    auto& pool = CreateGameObject("pool");
    for (const Vector3& p : scene_.balls) {
      auto& go = CreateGameObject("ball", &pool.transform());
      go.SetLayer(9);
      go.transform().SetPosition(p);
      go.transform().SetLocalScale({5, 5, 5});  // the game's balls: radius 0.06 at scale 5
      auto& c = go.AddComponent<SphereCollider>();
      c.SetRadius(kBallRadius / 5.f);
      c.friction = kBallFriction;
      auto& rb = go.AddComponent<Rigidbody>();
      rb.drag = kDrag;
      rb.angularDrag = kAngularDrag;
      rb.SetVelocity({0, 0, 4});
      balls_.push_back(&rb);
    }
  }

  void SetThreads(int threads) { engine_.jobs().SetActive(threads); }

  void Step() override {
    angle_ += kTurnPerStep;
    rotator_->transform().SetLocalRotation(AngleAxis(angle_, {0, 0, 1}));
    world_.OnFixedStep(kDt);
    if (!scene_.wrap) return;
    for (Rigidbody* rb : balls_) {
      Transform& t = rb->transform();
      const Vector3 p = t.position();
      if (p.z > kTubeLength - 0.5f) t.SetPosition({p.x, p.y, p.z - (kTubeLength - 1.f)});
    }
  }
  void Read(std::vector<Vector3>& positions, std::vector<Vector3>& velocities) const override {
    for (const Rigidbody* rb : balls_) {
      positions.push_back(rb->position());
      velocities.push_back(rb->velocity());
    }
  }
  int manifolds() const override { return world_.contactManifoldCount(); }
  PhysicsWorld& world() { return world_; }

 private:
  static EngineOptions Options(int threads) {
    EngineOptions o;
    o.workers = threads;
    return o;
  }
  Engine engine_;
  PhysicsWorld& world_;
  GameObject* rotator_ = nullptr;
  std::vector<Rigidbody*> balls_;
};

// --- plain Bullet ---------------------------------------------------------------------------------

enum class Setup { Defaults, Tuned };

class BulletSide final : public Side {
 public:
  BulletSide(Case which, int balls, Setup setup) : Side(MakeScene(which, balls)), setup_(setup) {
    btAlignedAllocSetCustom(&CountingMalloc, &CountingFree);  // count Bullet's allocations too
    const bool tuned = setup == Setup::Tuned;
    btDefaultCollisionConstructionInfo info;
    if (tuned) {
      info.m_defaultMaxPersistentManifoldPoolSize = 4 * balls + 1024;
      info.m_defaultMaxCollisionAlgorithmPoolSize = 8 * balls + 2048;
    }
    config_ = std::make_unique<btDefaultCollisionConfiguration>(info);
    dispatcher_ = std::make_unique<btCollisionDispatcher>(config_.get());
    if (tuned) {
      // Bullet leaves sphere-box out of its default table and falls back to its general convex
      // test, which keeps stale points and brakes rolling balls.
      sphereBox_.m_swapped = false;
      boxSphere_.m_swapped = true;
      dispatcher_->registerCollisionCreateFunc(SPHERE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, &sphereBox_);
      dispatcher_->registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, SPHERE_SHAPE_PROXYTYPE, &boxSphere_);
      broadphase_ = std::make_unique<btAxisSweep3>(btVector3(-500, -500, -500), btVector3(500, 500, 1000),
                                                   static_cast<unsigned short>(balls + 256));
    } else {
      broadphase_ = std::make_unique<btDbvtBroadphase>();
    }
    solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
    world_ = std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(), config_.get());
    world_->setGravity(btVector3(kGravity.x, kGravity.y, kGravity.z));
    if (tuned) {
      world_->getSolverInfo().m_numIterations = 6;
      // Only the gates move among the static objects; their bounds are updated where they turn.
      world_->setForceUpdateAllAabbs(false);
    }
    for (const Block& b : scene_.roads) StaticBox(b, false);
    for (const Block& b : scene_.gates) gates_.push_back(StaticBox(b, true));
    sphere_.calculateLocalInertia(1.f, inertia_);
    // The engine's drag as Bullet damping at this step: (1 - d)^dt = 1 / (1 + drag dt).
    auto damping = [](float drag) { return 1.f - std::pow(1.f / (1.f + drag * kDt), 1.f / kDt); };
    for (const Vector3& p : scene_.balls) {
      btRigidBody::btRigidBodyConstructionInfo ci(1.f, nullptr, &sphere_, inertia_);
      ci.m_friction = kBallFriction;
      ci.m_linearDamping = damping(kDrag);
      ci.m_angularDamping = damping(kAngularDrag);
      ci.m_startWorldTransform = Pose(p, QuaternionIdentity());
      auto body = std::make_unique<btRigidBody>(ci);
      if (tuned) body->setFlags(0);  // no gyroscopic term: a sphere's is zero anyway
      body->setLinearVelocity(btVector3(0, 0, 4));
      world_->addRigidBody(body.get());
      balls_.push_back(body.get());
      objects_.push_back(std::move(body));
    }
  }
  ~BulletSide() override {
    for (auto& o : objects_) world_->removeCollisionObject(o.get());
  }

  void Step() override {
    angle_ += kTurnPerStep;
    const Quaternion turn = AngleAxis(angle_, {0, 0, 1});
    for (std::size_t i = 0; i < gates_.size(); ++i) {
      const Block& g = scene_.gates[i];
      gates_[i]->setWorldTransform(Pose(turn * g.position, turn * g.rotation));
      if (setup_ == Setup::Tuned) world_->updateSingleAabb(gates_[i]);
    }
    world_->stepSimulation(kDt, 1, kDt);
    // What a game reads back after a step: poses, and the trigger contacts.
    triggerContacts_ = 0;
    for (int i = 0; i < dispatcher_->getNumManifolds(); ++i) {
      const btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
      if (m->getNumContacts() && (!m->getBody0()->hasContactResponse() || !m->getBody1()->hasContactResponse())) {
        ++triggerContacts_;
      }
    }
    if (!scene_.wrap) return;
    for (btRigidBody* b : balls_) {
      btTransform t = b->getWorldTransform();
      if (t.getOrigin().z() > kTubeLength - 0.5f) {
        t.getOrigin().setZ(t.getOrigin().z() - (kTubeLength - 1.f));
        b->setWorldTransform(t);
        b->setInterpolationWorldTransform(t);
      }
    }
  }
  void Read(std::vector<Vector3>& positions, std::vector<Vector3>& velocities) const override {
    for (const btRigidBody* b : balls_) {
      const btVector3& p = b->getWorldTransform().getOrigin();
      const btVector3& v = b->getLinearVelocity();
      positions.push_back({p.x(), p.y(), p.z()});
      velocities.push_back({v.x(), v.y(), v.z()});
    }
  }
  int manifolds() const override { return dispatcher_->getNumManifolds(); }

 private:
  static btTransform Pose(Vector3 p, Quaternion q) {
    return btTransform(btQuaternion(q.x, q.y, q.z, q.w), btVector3(p.x, p.y, p.z));
  }
  btCollisionObject* StaticBox(const Block& b, bool trigger) {
    shapes_.push_back(std::make_unique<btBoxShape>(btVector3(b.half.x, b.half.y, b.half.z)));
    btRigidBody::btRigidBodyConstructionInfo ci(0.f, nullptr, shapes_.back().get());
    ci.m_friction = kRoadFriction;
    auto body = std::make_unique<btRigidBody>(ci);
    body->setWorldTransform(Pose(b.position, b.rotation));
    if (trigger) body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
    world_->addRigidBody(body.get());
    objects_.push_back(std::move(body));
    return objects_.back().get();
  }

  Setup setup_;
  std::unique_ptr<btDefaultCollisionConfiguration> config_;
  std::unique_ptr<btCollisionDispatcher> dispatcher_;
  btSphereBoxCollisionAlgorithm::CreateFunc sphereBox_, boxSphere_;
  std::unique_ptr<btBroadphaseInterface> broadphase_;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
  std::unique_ptr<btDiscreteDynamicsWorld> world_;
  std::vector<std::unique_ptr<btCollisionShape>> shapes_;
  std::vector<std::unique_ptr<btCollisionObject>> objects_;
  std::vector<btCollisionObject*> gates_;
  btSphereShape sphere_{kBallRadius};
  btVector3 inertia_{0, 0, 0};
  std::vector<btRigidBody*> balls_;
  int triggerContacts_ = 0;
};

// --- measuring ------------------------------------------------------------------------------------

struct Result {
  std::vector<double> seconds;  // per timed step, when timed here
  std::uint64_t steps = 0, allocs = 0;
  Motion motion;  // averaged over the samples (the deepest overlap and the worst counts: the worst)
  int manifolds = 0;
  double median() const {
    std::vector<double> s = seconds;
    std::nth_element(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(s.size() / 2), s.end());
    return s.empty() ? 0.0 : s[s.size() / 2];
  }
};

void TimedSteps(Side& side, int steps, Result& r) {
  for (int i = 0; i < steps; ++i) {
    const std::uint64_t before = AllocationCount();
    const auto start = std::chrono::steady_clock::now();
    side.Step();
    const auto end = std::chrono::steady_clock::now();
    r.allocs += AllocationCount() - before;
    r.seconds.push_back(std::chrono::duration<double>(end - start).count());
    ++r.steps;
  }
}

constexpr int kSampleSteps = 300, kSampleEvery = 30;

// Off the clock, after the timed steps: the behaviour sampled over as many steps again, so one
// odd moment of a heap does not decide the counters.
void Sample(Side& side, Result& r) {
  int samples = 0;
  std::vector<Vector3> pos, vel;
  Motion& sum = r.motion;
  for (int i = 1; i <= kSampleSteps; ++i) {
    side.Step();
    if (i % kSampleEvery != 0) continue;
    pos.clear();
    vel.clear();
    side.Read(pos, vel);
    const Motion b = Measure(pos, vel, !side.wrap());
    sum.meanForward += b.meanForward;
    sum.meanSpeed += b.meanSpeed;
    sum.meanHeight += b.meanHeight;
    sum.meanOverlap += b.meanOverlap;
    sum.maxOverlap = std::max(sum.maxOverlap, b.maxOverlap);
    sum.escaped = std::max(sum.escaped, b.escaped);
    sum.sunk = std::max(sum.sunk, b.sunk);
    ++samples;
  }
  for (double* v : {&sum.meanForward, &sum.meanSpeed, &sum.meanHeight, &sum.meanOverlap}) *v /= samples;
  r.manifolds = side.manifolds();
}

// Interleaved: a block of Tuned, a block of ours on one thread, a block of Tuned, a block of ours
// on four. Ours is one world whatever its thread count (its steps do not depend on it), so both
// sides have run the same number of steps when the behaviour is sampled.
constexpr int kRounds = 15, kBlock = 20;
constexpr int kOursSteps = kRounds * kBlock, kTunedSteps = 2 * kOursSteps;

struct Group {
  Result tuned, ours1, ours4;
};

Group& Measured(Case which, int balls) {
  static std::map<std::pair<Case, int>, Group> groups;
  const auto key = std::make_pair(which, balls);
  if (auto it = groups.find(key); it != groups.end()) return it->second;
  Group& g = groups[key];
  for (Result* r : {&g.tuned, &g.ours1, &g.ours4}) r->seconds.reserve(kTunedSteps);
  BulletSide tuned(which, balls, Setup::Tuned);
  OursSide ours(which, balls, {}, 4);
  for (int i = 0; i < tuned.warmup(); ++i) tuned.Step();
  for (int i = 0; i < ours.warmup(); ++i) ours.Step();
  for (int round = 0; round < kRounds; ++round) {
    TimedSteps(tuned, kBlock, g.tuned);
    ours.SetThreads(1);
    TimedSteps(ours, kBlock, g.ours1);
    TimedSteps(tuned, kBlock, g.tuned);
    ours.SetThreads(4);
    TimedSteps(ours, kBlock, g.ours4);
  }
  Sample(tuned, g.tuned);
  Sample(ours, g.ours4);
  g.ours1.motion = g.ours4.motion;
  g.ours1.manifolds = g.ours4.manifolds;
  return g;
}

void Report(benchmark::State& state, const Result& r, double peerMedian) {
  const Motion& b = r.motion;
  if (!r.seconds.empty()) state.counters["median_ms"] = r.median() * 1e3;
  if (peerMedian > 0) state.counters["ratio"] = r.median() / peerMedian;
  state.counters["allocs_per_step"] = AllocationsPer(static_cast<double>(r.allocs), static_cast<double>(r.steps));
  state.counters["mean_vz"] = b.meanForward;
  state.counters["mean_speed"] = b.meanSpeed;
  state.counters["mean_y"] = b.meanHeight;
  state.counters["escaped"] = b.escaped;
  state.counters["sunk"] = b.sunk;
  state.counters["overlap_mean"] = b.meanOverlap;
  state.counters["overlap_max"] = b.maxOverlap;
  state.counters["manifolds"] = r.manifolds;
}

// Replays the interleaved measurement through the benchmark's loop, one recorded step a turn.
void Replay(benchmark::State& state, const Result& r, double peerMedian) {
  std::size_t i = 0;
  for (auto _ : state) state.SetIterationTime(r.seconds[i++ % r.seconds.size()]);
  Report(state, r, peerMedian);
}

// Times one side alone, for the sides outside the comparison (Defaults, the tuning steps).
void RunAlone(benchmark::State& state, Side& side) {
  for (int i = 0; i < side.warmup(); ++i) side.Step();
  Result r;
  for (auto _ : state) {
    const std::uint64_t before = AllocationCount();
    side.Step();
    r.allocs += AllocationCount() - before;
    ++r.steps;
  }
  Sample(side, r);
  Report(state, r, 0);
}

void RegisterComparison() {
  for (const int balls : kBallCounts) {
    for (const Case c : kCases) {
      const std::string scene = std::string(Name(c)) + "/" + std::to_string(balls);
      auto add = [&](const std::string& name, int steps, auto pick) {
        benchmark::RegisterBenchmark(name.c_str(),
                                     [c, balls, pick](benchmark::State& st) {
                                       Group& g = Measured(c, balls);
                                       Replay(st, pick(g), g.tuned.median());
                                     })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(steps);
      };
      add("Tuned/" + scene, kTunedSteps, [](Group& g) -> Result& { return g.tuned; });
      add("Ours/" + scene + "/workers:1", kOursSteps, [](Group& g) -> Result& { return g.ours1; });
      add("Ours/" + scene + "/workers:4", kOursSteps, [](Group& g) -> Result& { return g.ours4; });
    }
  }
  for (const Case c : kCases) {
    benchmark::RegisterBenchmark((std::string("Defaults/") + Name(c) + "/1000").c_str(),
                                 [c](benchmark::State& st) {
                                   BulletSide side(c, 1000, Setup::Defaults);
                                   RunAlone(st, side);
                                 })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(300);
  }
}

// The tuning steps one at a time, on the clump, from Bullet's own choices to ours: each step keeps
// every change before it and makes one more, so step 9 is the defaults. Step 10 is one not taken
// (fewer iterations change the heap's motion), kept to show what it would save.
void RegisterTuning() {
  struct Step {
    const char* name;
    void (*apply)(PhysicsSettings&);
  };
  static const Step steps[] = {
      {"1_BulletChoices", [](PhysicsSettings& s) {
         s.splitIslands = true;
         s.broadphase = BroadphaseKind::DynamicTree;
         s.solverIterations = 10;
         s.splitImpulse = true;
         s.sphereContacts = SphereContacts::Convex;
         s.sweptBounds = true;
         s.ballGrid = false;
       }},
      {"2_SphereBox", [](PhysicsSettings& s) { s.sphereContacts = SphereContacts::BulletSphereBox; }},
      {"3_SweepAndPrune", [](PhysicsSettings& s) { s.broadphase = BroadphaseKind::SweepAndPrune; }},
      {"4_Iterations6", [](PhysicsSettings& s) { s.solverIterations = 6; }},
      {"5_SplitImpulseOff", [](PhysicsSettings& s) { s.splitImpulse = false; }},
      {"6_UnsweptBounds", [](PhysicsSettings& s) { s.sweptBounds = false; }},
      {"7_OnePointSphereContacts", [](PhysicsSettings& s) { s.sphereContacts = SphereContacts::OnePoint; }},
      {"8_OneBatch", [](PhysicsSettings& s) { s.splitIslands = false; }},
      {"9_BallGrid", [](PhysicsSettings& s) { s.ballGrid = true; }},
      {"10_Iterations4", [](PhysicsSettings& s) { s.solverIterations = 4; }},
  };
  constexpr std::size_t kSteps = sizeof(steps) / sizeof(steps[0]);
  for (std::size_t k = 0; k < kSteps; ++k) {
    benchmark::RegisterBenchmark((std::string("Tuning/Clump/1000/") + steps[k].name).c_str(),
                                 [k](benchmark::State& st) {
                                   PhysicsSettings s;
                                   for (std::size_t i = 0; i <= k; ++i) steps[i].apply(s);
                                   OursSide side(Case::Clump, 1000, s, 1);
                                   RunAlone(st, side);
                                 })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(300);
  }
}

}  // namespace

// `--profile=<Side>/<Scene>/<balls>[/workers:N] [--steps=K] [--counters] [--phases]` steps one
// side alone after its warm-up, for a profiler: perf, or callgrind with `--collect-atstart=no
// --toggle-collect=*ProfiledSteps*` (instruction counts repeat on a loaded machine). With
// --counters the behaviour is sampled after the timed steps, as in the comparison; with --phases
// ours tells where its steps' time went on the stepping thread (the sync, the write-back and the
// events are that thread's alone).
[[gnu::noinline]] void ProfiledSteps(Side& side, int steps, Result& r) { TimedSteps(side, steps, r); }

int Profile(const std::string& name, int steps, bool counters, bool phases) {
  std::vector<std::string> parts;
  for (std::size_t at = 0; at <= name.size();) {
    const std::size_t slash = std::min(name.find('/', at), name.size());
    parts.push_back(name.substr(at, slash - at));
    at = slash + 1;
  }
  if (parts.size() < 3) return 2;
  Case which = Case::Spread;
  bool known = false;
  for (const Case c : kCases) {
    if (parts[1] == Name(c)) which = c, known = true;
  }
  const int balls = std::atoi(parts[2].c_str());
  int workers = 1;
  if (parts.size() > 3 && parts[3].rfind("workers:", 0) == 0) workers = std::atoi(parts[3].c_str() + 8);
  if (!known || balls <= 0 || workers <= 0) return 2;
  std::unique_ptr<Side> side;
  if (parts[0] == "Ours") {
    side = std::make_unique<OursSide>(which, balls, PhysicsSettings{}, workers);
  } else if (parts[0] == "Tuned" || parts[0] == "Defaults") {
    side = std::make_unique<BulletSide>(which, balls, parts[0] == "Tuned" ? Setup::Tuned : Setup::Defaults);
  } else {
    return 2;
  }
  for (int i = 0; i < side->warmup(); ++i) side->Step();
  Result r;
  r.seconds.reserve(static_cast<std::size_t>(steps));
  auto* ours = dynamic_cast<OursSide*>(side.get());
  if (ours && phases) ours->world().TimeSteps(true);
  ProfiledSteps(*side, steps, r);
  std::printf("%s: %d steps, median %.3f ms, %.2f allocations a step\n", name.c_str(), steps, r.median() * 1e3,
              AllocationsPer(static_cast<double>(r.allocs), static_cast<double>(r.steps)));
  if (ours && phases) {
    ours->world().TimeSteps(false);
    const StepTimes& t = ours->world().stepTimes();
    const double us = 1e6 / std::max(1, t.steps);
    std::printf("  mean a step: sync %.1f us, search %.1f us, solve %.1f us, write-back %.1f us, events %.1f us\n",
                t.sync * us, t.search * us, t.solve * us, t.writeBack * us, t.events * us);
  }
  if (counters) {
    Sample(*side, r);
    const Motion& m = r.motion;
    // And a digest of the end state, so a change meant to keep the motion bit for bit shows it did.
    std::vector<Vector3> pos, vel;
    side->Read(pos, vel);
    std::uint64_t digest = 1469598103934665603ull;
    for (const Vector3& p : pos) {
      std::uint32_t bits[3];
      std::memcpy(bits, &p, sizeof(bits));
      for (const std::uint32_t b : bits) digest = (digest ^ b) * 1099511628211ull;
    }
    std::printf("  mean_vz %.4f mean_speed %.4f mean_y %.4f overlap_mean %.3f mm overlap_max %.1f mm sunk %d escaped %d digest %016llx\n",
                m.meanForward, m.meanSpeed, m.meanHeight, m.meanOverlap * 1e3, m.maxOverlap * 1e3, m.sunk, m.escaped,
                static_cast<unsigned long long>(digest));
  }
  return 0;
}

int main(int argc, char** argv) {
  std::string profile;
  int steps = 200;
  bool counters = false, phases = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--profile=", 0) == 0) profile = a.substr(10);
    if (a.rfind("--steps=", 0) == 0) steps = std::max(1, std::atoi(a.c_str() + 8));
    if (a == "--counters") counters = true;
    if (a == "--phases") phases = true;
  }
  if (!profile.empty()) {
    const int rc = Profile(profile, steps, counters, phases);
    if (rc == 2) std::fprintf(stderr, "--profile=<Ours|Tuned|Defaults>/<Spread|Packed|Clump>/<balls>[/workers:N]\n");
    return rc;
  }
  RegisterComparison();
  RegisterTuning();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
