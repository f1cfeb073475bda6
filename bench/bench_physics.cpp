// Cost of one physics step in the track's tube: 24 road boxes around the axis (radius 2.5,
// 100 long), 30 trigger gates on a turning parent, 1000 balls of radius 0.3 rolling down under
// gravity that leans towards +Z.
//   Spread: the balls roll down spread along the whole tube (its first seconds).
//   Packed: the same run later, when the balls have rolled into a heap at the closed far end.
//   Clump:  a deep clump rolling down an open tube, balls leaving the end re-enter at the start
//           (the hardest case: nothing rests).
//
// "Ours" is the engine's PhysicsWorld with its components; "Defaults" is a plain Bullet world made
// with Bullet's default set-up for the same bodies. Both report behaviour counters (mean forward
// speed, mean height, balls that left the tube) so that the speed-up is seen to keep the motion.
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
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
constexpr int kBalls = 1000;
constexpr int kSpreadWarmup = 50;
constexpr int kPackedWarmup = 2000;  // 40 s: every ball has reached the far end
constexpr int kClumpWarmup = 150;
constexpr float kTurnPerStep = 0.5f;  // degrees of the gate parent per step
const Vector3 kGravity(0.f, -9.81f, 2.5f);

struct Block {
  Vector3 position;
  Quaternion rotation;
  Vector3 half;
};

enum class Case { Spread, Packed, Clump };

struct TubeScene {
  std::vector<Block> roads;  // world poses, walls included
  std::vector<Block> gates;  // poses relative to the turning parent
  std::vector<Vector3> balls;
  bool wrap = false;  // open far end: balls leaving it start again at the near end
  int warmup = 0;
};

TubeScene MakeScene(Case c) {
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

  // A hexagonal lattice in the lower part of the cross-section; spread and packed: two layers along
  // the whole tube; the clump: a deep pile in one short stretch. Neighbours start 0.62 apart, none
  // touching.
  const float step = 2.f * kBallRadius + 0.02f;
  const float yMax = clump ? 0.4f : -0.9f;
  const float reach = kTubeRadius - kBallRadius - 0.05f;
  std::vector<Vector2> section;
  int row = 0;
  for (float y = -2.1f; y <= yMax; y += step * 0.866f, ++row) {
    const float shift = (row % 2) ? 0.f : step * 0.5f;
    for (float x = -2.2f - shift; x <= 2.2f; x += step) {
      if (x * x + y * y <= reach * reach) section.push_back({x, y});
    }
  }
  const int rows = (kBalls + static_cast<int>(section.size()) - 1) / static_cast<int>(section.size());
  const float dz = clump ? step : std::max(step, (kTubeLength - 4.f) / static_cast<float>(rows));
  for (int i = 0; i < kBalls; ++i) {
    const Vector2 p = section[static_cast<std::size_t>(i) % section.size()];
    const float z = 1.f + dz * static_cast<float>(i / static_cast<int>(section.size()));
    s.balls.push_back({p.x, p.y, z});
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

struct Measured {
  std::uint64_t steps = 0, allocs = 0;
  Motion motion;  // averaged over the samples (the deepest overlap and the worst counts: the worst)
};

constexpr int kSampleSteps = 300, kSampleEvery = 30;

// Warms the scene up, then times one step per benchmark iteration, counting the steps'
// allocations. Then, off the clock, the behaviour is sampled over as many steps again, so one
// odd moment of a heap does not decide the counters.
template <class StepFn, class SampleFn>
Measured Drive(benchmark::State& state, int warmup, StepFn& step, SampleFn& sample) {
  for (int i = 0; i < warmup; ++i) step();
  Measured m;
  for (auto _ : state) {
    const std::uint64_t before = AllocationCount();
    step();
    m.allocs += AllocationCount() - before;
    ++m.steps;
  }
  int samples = 0;
  auto take = [&] {
    const Motion b = sample();
    Motion& sum = m.motion;
    sum.meanForward += b.meanForward;
    sum.meanSpeed += b.meanSpeed;
    sum.meanHeight += b.meanHeight;
    sum.meanOverlap += b.meanOverlap;
    sum.maxOverlap = std::max(sum.maxOverlap, b.maxOverlap);
    sum.escaped = std::max(sum.escaped, b.escaped);
    sum.sunk = std::max(sum.sunk, b.sunk);
    ++samples;
  };
  for (int i = 1; i <= kSampleSteps; ++i) {
    step();
    if (i % kSampleEvery == 0) take();
  }
  Motion& avg = m.motion;
  for (double* v : {&avg.meanForward, &avg.meanSpeed, &avg.meanHeight, &avg.meanOverlap}) *v /= samples;
  return m;
}

void Report(benchmark::State& state, const Measured& m, int manifolds) {
  const Motion& b = m.motion;
  state.counters["allocs_per_step"] = engine::AllocationsPer(static_cast<double>(m.allocs), static_cast<double>(m.steps));
  state.counters["mean_vz"] = b.meanForward;
  state.counters["mean_speed"] = b.meanSpeed;
  state.counters["mean_y"] = b.meanHeight;
  state.counters["escaped"] = b.escaped;
  state.counters["sunk"] = b.sunk;
  state.counters["overlap_mean"] = b.meanOverlap;
  state.counters["overlap_max"] = b.maxOverlap;
  state.counters["manifolds"] = manifolds;
}

// --- Ours ---------------------------------------------------------------------------------------

void RunOurs(benchmark::State& state, Case which, PhysicsSettings settings) {
  Engine engine;
  auto& world = engine.AddSystem<PhysicsWorld>(settings);
  world.SetGravity(kGravity);
  const TubeScene scene = MakeScene(which);
  auto solid = [](const Block& b, Transform* parent, bool trigger) {
    auto& go = CreateGameObject(trigger ? "gate" : "road", parent);
    go.transform().SetLocalPosition(b.position);
    go.transform().SetLocalRotation(b.rotation);
    auto& c = go.AddComponent<BoxCollider>();
    c.SetSize(b.half * 2.f);
    c.SetTrigger(trigger);
    c.friction = kRoadFriction;
  };
  for (const Block& b : scene.roads) solid(b, nullptr, false);
  auto& rotator = CreateGameObject("rotator");
  for (const Block& b : scene.gates) solid(b, &rotator.transform(), true);
  auto& pool = CreateGameObject("pool");
  std::vector<Rigidbody*> balls;
  for (const Vector3& p : scene.balls) {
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
    balls.push_back(&rb);
  }
  float angle = 0;
  auto step = [&] {
    angle += kTurnPerStep;
    rotator.transform().SetLocalRotation(AngleAxis(angle, {0, 0, 1}));
    world.OnFixedStep(kDt);
    if (!scene.wrap) return;
    for (Rigidbody* rb : balls) {
      Transform& t = rb->transform();
      const Vector3 p = t.position();
      if (p.z > kTubeLength - 0.5f) t.SetPosition({p.x, p.y, p.z - (kTubeLength - 1.f)});
    }
  };
  std::vector<Vector3> pos, vel;
  auto sample = [&] {
    pos.clear();
    vel.clear();
    for (Rigidbody* rb : balls) {
      pos.push_back(rb->position());
      vel.push_back(rb->velocity());
    }
    return Measure(pos, vel, !scene.wrap);
  };
  const Measured m = Drive(state, scene.warmup, step, sample);
  Report(state, m, world.contactManifoldCount());
  int sleeping = 0;
  for (Rigidbody* rb : balls) sleeping += rb->IsSleeping() ? 1 : 0;
  state.counters["sleeping"] = sleeping;
  state.counters["trigger_contacts"] = world.triggerOverlapCount();
}

// --- Defaults: plain Bullet as it comes ------------------------------------------------------------

void RunDefaults(benchmark::State& state, Case which) {
  const TubeScene scene = MakeScene(which);
  btAlignedAllocSetCustom(&CountingMalloc, &CountingFree);  // count Bullet's allocations too
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher(&config);
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
  world.setGravity(btVector3(kGravity.x, kGravity.y, kGravity.z));
  auto tr = [](Vector3 p, Quaternion q) {
    return btTransform(btQuaternion(q.x, q.y, q.z, q.w), btVector3(p.x, p.y, p.z));
  };
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<std::unique_ptr<btCollisionObject>> objects;
  auto staticBox = [&](const Block& b, bool trigger) -> btCollisionObject* {
    shapes.push_back(std::make_unique<btBoxShape>(btVector3(b.half.x, b.half.y, b.half.z)));
    btRigidBody::btRigidBodyConstructionInfo ci(0.f, nullptr, shapes.back().get());
    ci.m_friction = kRoadFriction;
    auto body = std::make_unique<btRigidBody>(ci);
    body->setWorldTransform(tr(b.position, b.rotation));
    if (trigger) body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
    world.addRigidBody(body.get());
    objects.push_back(std::move(body));
    return objects.back().get();
  };
  for (const Block& b : scene.roads) staticBox(b, false);
  std::vector<btCollisionObject*> gates;
  for (const Block& b : scene.gates) gates.push_back(staticBox(b, true));
  btSphereShape sphere(kBallRadius);
  btVector3 inertia;
  sphere.calculateLocalInertia(1.f, inertia);
  std::vector<btRigidBody*> balls;
  // The engine's drag as Bullet damping at this step: (1 - d)^dt = 1 / (1 + drag dt).
  auto damping = [](float drag) { return 1.f - std::pow(1.f / (1.f + drag * kDt), 1.f / kDt); };
  for (const Vector3& p : scene.balls) {
    btRigidBody::btRigidBodyConstructionInfo ci(1.f, nullptr, &sphere, inertia);
    ci.m_friction = kBallFriction;
    ci.m_linearDamping = damping(kDrag);
    ci.m_angularDamping = damping(kAngularDrag);
    ci.m_startWorldTransform = tr(p, QuaternionIdentity());
    auto body = std::make_unique<btRigidBody>(ci);
    body->setLinearVelocity(btVector3(0, 0, 4));
    world.addRigidBody(body.get());
    balls.push_back(body.get());
    objects.push_back(std::move(body));
  }
  float angle = 0;
  int triggerContacts = 0;
  auto step = [&] {
    angle += kTurnPerStep;
    const Quaternion turn = AngleAxis(angle, {0, 0, 1});
    for (std::size_t i = 0; i < gates.size(); ++i) {
      const Block& g = scene.gates[i];
      gates[i]->setWorldTransform(tr(turn * g.position, turn * g.rotation));
    }
    world.stepSimulation(kDt, 1, kDt);
    // What a game reads back after a step: poses, and the trigger contacts.
    triggerContacts = 0;
    for (int i = 0; i < dispatcher.getNumManifolds(); ++i) {
      const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
      if (m->getNumContacts() && (!m->getBody0()->hasContactResponse() || !m->getBody1()->hasContactResponse())) ++triggerContacts;
    }
    if (!scene.wrap) return;
    for (btRigidBody* b : balls) {
      btTransform t = b->getWorldTransform();
      if (t.getOrigin().z() > kTubeLength - 0.5f) {
        t.getOrigin().setZ(t.getOrigin().z() - (kTubeLength - 1.f));
        b->setWorldTransform(t);
        b->setInterpolationWorldTransform(t);
      }
    }
  };
  std::vector<Vector3> pos, vel;
  auto sample = [&] {
    pos.clear();
    vel.clear();
    for (btRigidBody* b : balls) {
      const btVector3& p = b->getWorldTransform().getOrigin();
      const btVector3& v = b->getLinearVelocity();
      pos.push_back({p.x(), p.y(), p.z()});
      vel.push_back({v.x(), v.y(), v.z()});
    }
    return Measure(pos, vel, !scene.wrap);
  };
  const Measured m = Drive(state, scene.warmup, step, sample);
  Report(state, m, dispatcher.getNumManifolds());
  state.counters["trigger_contacts"] = triggerContacts;
  int sleeping = 0;
  for (btRigidBody* b : balls) sleeping += b->getActivationState() == ISLAND_SLEEPING ? 1 : 0;
  state.counters["sleeping"] = sleeping;
  for (auto& o : objects) world.removeCollisionObject(o.get());
}

void BM_Physics_Ours_Spread(benchmark::State& s) { RunOurs(s, Case::Spread, {}); }
void BM_Physics_Ours_Packed(benchmark::State& s) { RunOurs(s, Case::Packed, {}); }
void BM_Physics_Ours_Clump(benchmark::State& s) { RunOurs(s, Case::Clump, {}); }
void BM_Physics_Defaults_Spread(benchmark::State& s) { RunDefaults(s, Case::Spread); }
void BM_Physics_Defaults_Packed(benchmark::State& s) { RunDefaults(s, Case::Packed); }
void BM_Physics_Defaults_Clump(benchmark::State& s) { RunDefaults(s, Case::Clump); }

BENCHMARK(BM_Physics_Ours_Spread)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_Physics_Defaults_Spread)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_Physics_Ours_Packed)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_Physics_Defaults_Packed)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_Physics_Ours_Clump)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_Physics_Defaults_Clump)->Unit(benchmark::kMillisecond)->Iterations(300);

// The tuning steps one at a time, on the clump, from Bullet's own choices to ours: each step keeps
// every change before it and makes one more, so the last is the defaults.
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
    benchmark::RegisterBenchmark((std::string("BM_Physics_Tuning_Clump/") + steps[k].name).c_str(),
                                 [k](benchmark::State& st) {
                                   PhysicsSettings s;
                                   for (std::size_t i = 0; i <= k; ++i) steps[i].apply(s);
                                   RunOurs(st, Case::Clump, s);
                                 })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(300);
  }
}

}  // namespace

int main(int argc, char** argv) {
  RegisterTuning();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
