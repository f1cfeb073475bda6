// The ball set: slots, waking and sleeping by islands (Bullet's rule), and the motion after the
// solve. Finding contacts is in ball_search.cpp, the rows in ball_rows.cpp.
#include <algorithm>
#include <cmath>

#include "engine/physics/detail/balls.hpp"
#include "engine/physics/detail/bt_math.hpp"
#include "engine/physics/detail/world_impl.hpp"

namespace engine::physics_detail {

namespace {

// Bullet's: a body is at rest below both speeds for this long, then its island may sleep.
constexpr float kSleepTime = 2.f;

std::int32_t Root(std::vector<std::int32_t>& parent, std::int32_t i) {
  while (parent[static_cast<std::size_t>(i)] != i) {
    std::int32_t& p = parent[static_cast<std::size_t>(i)];
    p = parent[static_cast<std::size_t>(p)];
    i = p;
  }
  return i;
}

void Unite(std::vector<std::int32_t>& parent, std::int32_t a, std::int32_t b) {
  a = Root(parent, a);
  b = Root(parent, b);
  // The lower index is the root, so an island's root follows from its members alone.
  if (a < b) parent[static_cast<std::size_t>(b)] = a;
  if (b < a) parent[static_cast<std::size_t>(a)] = b;
}

bool BodyMoving(const btCollisionObject* o) {
  const int s = o->getActivationState();
  return s == ACTIVE_TAG || s == DISABLE_DEACTIVATION;
}

}  // namespace

Balls::Balls() = default;
Balls::~Balls() = default;

void Balls::Reserve(std::size_t count) {
  if (count <= reserved_) return;
  reserved_ = std::max(count, 2 * reserved_);
  const std::size_t n = reserved_ + 1;
  balls_.reserve(n);
  for (auto* v : {&free_, &live_, &sleeping_, &scratchSlots_, &order_, &unions_}) v->reserve(n);
  waking_.reserve(n);
  grid_.Reserve(n);
  sleepGrid_.Reserve(n);
  points_.reserve(n);
  entries_.reserve(n);
  edge_.reserve(n);
  stepping_.reserve(n);
  islandAwake_.reserve(n);
  movers_.reserve(n + kMaxRegions);
  starts_.reserve(n);
  regions_.resize(kMaxRegions);
  // A crowd averages under four contacts a ball (each counted once); a slab may hold more than
  // its share of the balls (a multiply gate's copies born in one spot, four times its share).
  const std::size_t perRegion = 16 * std::max(kBallsPerRegion, 2 * n / kMaxRegions + 1);
  for (Region& r : regions_) {
    r.contacts.reserve(perRegion);
    r.neighbours.reserve(2 * perRegion);
    r.batches.reserve(perRegion / kLanes + 16);
    r.bodyContacts.reserve(64);
    r.candidates.reserve(perRegion);
    r.scratch.reserve(perRegion);
    r.candidateStart.reserve(n + 1);
    r.triggers.reserve(perRegion);
    r.touched.reserve(64);
    r.kept.reserve(perRegion);
    r.fresh.reserve(perRegion);
  }

  bodyContacts_.reserve(256);
  bodyRows_.reserve(256);
  keptAwake_.reserve(256);
  bodyOwner_.reserve(256);
  previousStart_.reserve(n + 2);
  previous_.reserve(8 * n);
  dormant_.reserve(8 * n);
  carried_.reserve(8 * n);
}

// --- the set ----------------------------------------------------------------------------------

int Balls::Add(const Ball& ball) {
  int slot;
  if (free_.empty()) {
    slot = static_cast<int>(balls_.size());
    balls_.push_back(ball);
  } else {
    slot = free_.back();
    free_.pop_back();
    balls_[static_cast<std::size_t>(slot)] = ball;
  }
  liveDirty_ = true;
  if (ball.activity == BallActivity::Sleeping) sleepingDirty_ = true;
  return slot;
}

void Balls::Remove(int slot) {
  Ball& b = at(slot);
  if (b.activity == BallActivity::Sleeping) sleepingDirty_ = true;
  b = Ball{};
  free_.push_back(slot);
  liveDirty_ = true;
}

void Balls::Wake(int slot) {
  Ball& b = at(slot);
  if (b.activity == BallActivity::Sleeping) {
    waking_.push_back(b.island);
    sleepingDirty_ = true;
  }
  b.activity = BallActivity::Active;
  b.deactivation = 0.f;
}

void Balls::PutToSleep(int slot) {
  Ball& b = at(slot);
  if (b.activity == BallActivity::Sleeping) return;
  b.velocity = b.spin = Vector3(0.f);
  b.activity = BallActivity::Sleeping;
  b.island = nextIsland_++;
  sleepingDirty_ = true;
}

void Balls::RefreshLive() {
  if (liveDirty_) {
    liveDirty_ = false;
    live_.clear();
    for (std::size_t i = 0; i < balls_.size(); ++i) {
      if (balls_[i].live) live_.push_back(static_cast<std::int32_t>(i));
    }
    sleepingDirty_ = true;
  }
  if (!sleepingDirty_) return;
  sleepingDirty_ = false;
  sleeping_.clear();
  points_.clear();
  float largest = 0.f;
  for (const std::int32_t slot : live_) {
    const Ball& b = at(slot);
    if (b.activity != BallActivity::Sleeping) continue;
    sleeping_.push_back(slot);
    points_.emplace_back(b.position, b.radius);
    largest = std::max(largest, b.radius);
  }
  largestAsleep_ = largest;
  sleepGrid_.Build(points_, 2.f * largest + kSphereReach);
}

// Sleeping islands that a moving thing reaches wake whole: their balls want to sleep again with
// a fresh count (Bullet's rule), a ball woken by the game or a kinematic body is moving.
void Balls::WakeIslands() {
  if (waking_.empty()) return;
  std::sort(waking_.begin(), waking_.end());
  waking_.erase(std::unique(waking_.begin(), waking_.end()), waking_.end());
  for (const std::int32_t slot : sleeping_) {
    Ball& b = at(slot);
    if (b.activity != BallActivity::Sleeping || !std::binary_search(waking_.begin(), waking_.end(), b.island)) continue;
    b.activity = BallActivity::WantsSleep;
    b.deactivation = 0.f;
  }
  // Their contacts from before they slept warm-start the next solve.
  std::size_t kept = 0;
  for (const Dormant& d : dormant_) {
    if (std::binary_search(waking_.begin(), waking_.end(), d.island)) {
      carried_.push_back(d);
    } else {
      dormant_[kept++] = d;
    }
  }
  dormant_.resize(kept);
  waking_.clear();
  sleepingDirty_ = true;
}

// A body of Bullet's that a moving island holds moves this step with the island, and wants to
// sleep again after it unless it sped up (AfterStep).
void Balls::HoldAwake(btRigidBody* body) {
  if (body->getActivationState() == ISLAND_SLEEPING) {
    body->setActivationState(WANTS_DEACTIVATION);
    body->setDeactivationTime(0.f);
  }
  if (body->getActivationState() != WANTS_DEACTIVATION) return;
  body->setActivationState(ACTIVE_TAG);
  keptAwake_.push_back(body);
}

void Balls::AfterStep() {
  for (btRigidBody* body : keptAwake_) {
    // Slow all step (its rest went on counting): it wants to sleep as it did.
    if (body->getActivationState() == ACTIVE_TAG && body->getDeactivationTime() > 0.f) {
      body->setActivationState(WANTS_DEACTIVATION);
    }
  }
  keptAwake_.clear();
}

// Bullet's islands: balls near enough to pair (and the dynamic bodies they reach) form an
// island; one whose every member is at rest falls asleep before it is solved, one with a moving
// member keeps every member awake, bodies of Bullet's included.
void Balls::Islands() {
  const std::size_t n = order_.size();
  bodyOwner_.clear();
  for (std::size_t r = 0; r < regionCount_; ++r) {
    bodyOwner_.insert(bodyOwner_.end(), regions_[r].touched.begin(), regions_[r].touched.end());
  }
  if (!anyResting_) {
    for (const auto& [body, k] : bodyOwner_) HoldAwake(body);
    return;
  }
  unions_.resize(n);
  for (std::size_t k = 0; k < n; ++k) unions_[k] = static_cast<std::int32_t>(k);
  for (std::size_t r = 0; r < regionCount_; ++r) {
    for (const auto& [i, j] : regions_[r].neighbours) Unite(unions_, i, j);
  }
  // Balls reaching one body are in its island.
  std::sort(bodyOwner_.begin(), bodyOwner_.end());
  for (std::size_t i = 1; i < bodyOwner_.size(); ++i) {
    if (bodyOwner_[i].first == bodyOwner_[i - 1].first) Unite(unions_, bodyOwner_[i].second, bodyOwner_[i - 1].second);
  }
  islandAwake_.assign(n, 0);
  for (std::size_t k = 0; k < n; ++k) {
    if (at(order_[k]).activity == BallActivity::Active) {
      islandAwake_[static_cast<std::size_t>(Root(unions_, static_cast<std::int32_t>(k)))] = 1;
    }
  }
  for (const auto& [body, k] : bodyOwner_) {
    if (BodyMoving(body)) islandAwake_[static_cast<std::size_t>(Root(unions_, k))] = 1;
  }
  for (const auto& [body, k] : bodyOwner_) {
    if (islandAwake_[static_cast<std::size_t>(Root(unions_, k))]) HoldAwake(body);
  }
  bool slept = false;
  for (std::size_t k = 0; k < n; ++k) {
    const std::int32_t root = Root(unions_, static_cast<std::int32_t>(k));
    if (islandAwake_[static_cast<std::size_t>(root)]) continue;
    Ball& b = at(order_[k]);
    b.activity = BallActivity::Sleeping;
    b.velocity = b.spin = Vector3(0.f);
    b.island = nextIsland_ + static_cast<std::uint32_t>(root);
    stepping_[k] = 0;
    slept = true;
  }
  if (!slept) return;
  // Their contacts sleep with them, to warm-start the solve once they wake.
  ForEachContact([&](const BallContact& c) {
    if (stepping_[static_cast<std::size_t>(c.a)]) return;
    dormant_.push_back({c.owner, c.otherId, c.impulse, at(order_[static_cast<std::size_t>(c.a)]).island});
  });
  nextIsland_ += static_cast<std::uint32_t>(n);
  sleepingDirty_ = true;
}

// Bullet's integration: velocities from the solve, positions by them, rotations by the
// exponential map; then the sleeping count.
void Balls::Integrate(std::size_t begin, std::size_t end, float dt) {
  constexpr float kMaxTurn = 0.5f * SIMD_HALF_PI;  // a step's largest rotation
  for (std::size_t k = begin; k < end; ++k) {
    if (!stepping_[k]) continue;
    Ball& b = at(order_[k]);
    const Mover& m = movers_[k];
    const Start& s = starts_[k];
    b.velocity = s.velocity + Vector3(m.dv[0], m.dv[1], m.dv[2]);
    b.spin = s.spinWithTorque + Vector3(m.dw[0], m.dw[1], m.dw[2]);
    b.force = b.torque = Vector3(0.f);
    b.position += b.velocity * dt;
    b.movedIn = step_;
    const Vector3 w = b.spin;
    const float angle2 = glm::dot(w, w);
    float angle = angle2 > SIMD_EPSILON ? std::sqrt(angle2) : 0.f;
    if (angle * dt > kMaxTurn) angle = kMaxTurn / dt;
    const Vector3 axis = angle < 0.001f ? w * (0.5f * dt - dt * dt * dt * 0.020833333333f * angle * angle)
                                        : w * (std::sin(0.5f * angle * dt) / angle);
    const Quaternion turn(std::cos(0.5f * angle * dt), axis.x, axis.y, axis.z);
    Quaternion q = turn * b.rotation;
    const float len2 = glm::dot(q, q);
    if (len2 > SIMD_EPSILON) b.rotation = q * (1.f / std::sqrt(len2));
    // Bullet's count: a fast body is moving again; one at rest for long wants to sleep, and
    // keeps wanting to until it moves.
    if (glm::dot(b.velocity, b.velocity) < sleepLinear2_ && glm::dot(b.spin, b.spin) < sleepAngular2_) {
      b.deactivation += dt;
    } else {
      b.deactivation = 0.f;
      b.activity = BallActivity::Active;
    }
    if (b.activity == BallActivity::Active && b.deactivation > kSleepTime) b.activity = BallActivity::WantsSleep;
  }
}

}  // namespace engine::physics_detail
