/*
 * Runs a particle effect on the CPU. Play seeds the random stream and empties the list; a burst
 * then emits at once, while a loop emits step by step from Simulate. Update feeds Simulate the
 * frame's time and may then hide the object. Live particles sit in one unordered vector, capped at
 * maxParticles when emitting, and the drawing helpers turn their age into size and colour.
 */
#include "engine/render/particles.hpp"

#include <bit>
#include <cmath>

#include "engine/core/gameobject.hpp"
#include "engine/core/time.hpp"

namespace engine {

namespace {
constexpr float kGravity = 9.81f;

std::uint32_t Mix(std::uint32_t h, float v) {
  h ^= std::bit_cast<std::uint32_t>(v) + 0x9E3779B9u + (h << 6) + (h >> 2);
  return h;
}
}  // namespace

ParticleSystem::ParticleSystem(const ParticleSystem& o) : Behaviour(o), ParticleSettings(o) {
  // Copies are made when effect rings are built, so playing one later allocates nothing.
  Reserve();
}

float ParticleSystem::NextRandom() {
  // xorshift32: effects have their own stream, so they never shift the game's random numbers.
  rng_ ^= rng_ << 13;
  rng_ ^= rng_ >> 17;
  rng_ ^= rng_ << 5;
  return static_cast<float>(rng_ >> 8) * (1.f / 16777216.f);
}

void ParticleSystem::Play() {
  // Seeded from where it plays, so copies shown at different places do not look alike.
  Vector3 p = transform().position();
  // xorshift stays at zero for good once its state is zero, so the low bit is forced on.
  rng_ = Mix(Mix(Mix(0x2545F491u, p.x), p.y), p.z) | 1u;
  particles_.clear();
  particles_.reserve(static_cast<std::size_t>(std::max(maxParticles, 0)));
  emitCarry_ = 0;
  emitting_ = true;
  played_ = true;
  if (!loop) {
    Emit(burstCount);
    emitting_ = false;
  }
}

void ParticleSystem::Stop(bool clear) {
  emitting_ = false;
  if (clear) particles_.clear();
}

void ParticleSystem::Emit(int count) {
  const Transform& t = transform();
  Quaternion rot = worldSpace ? t.rotation() : QuaternionIdentity();
  Vector3 origin = worldSpace ? t.position() : Vector3(0.f);
  float cone = Clamp(coneAngle, 0.f, 180.f) * kDeg2Rad;
  for (int i = 0; i < count && static_cast<int>(particles_.size()) < maxParticles; ++i) {
    // A direction inside the cone around +Z, uniform over the cap's area.
    float cosMin = std::cos(cone);
    // z is even between cos(cone) and 1: a 180 degree cone spans -1 to 1, the whole sphere, and 0
    // degrees gives straight +Z.
    float z = 1.f - NextRandom() * (1.f - cosMin);
    float phi = NextRandom() * 6.2831853f;
    float s = std::sqrt(std::max(0.f, 1.f - z * z));
    Vector3 dir = rot * Vector3(s * std::cos(phi), s * std::sin(phi), z);
    Particle p;
    // The cube root spreads the starts evenly by volume: a draw of 0.125 lands at half the radius.
    p.position = origin + dir * (radius * std::cbrt(NextRandom()));
    p.velocity = dir * (speed * (1.f - speedRandomness * NextRandom()));
    p.lifetime = std::max(lifetime * (1.f - lifetimeRandomness * NextRandom()), 1e-4f);
    particles_.push_back(p);
  }
}

void ParticleSystem::Simulate(float dt) {
  if (emitting_ && loop) {
    // The fraction carries over: 30 per second at 1/60 s adds about 0.5 a step, so one particle
    // comes out every second step.
    emitCarry_ += std::max(rate, 0.f) * dt;
    int n = static_cast<int>(emitCarry_);
    emitCarry_ -= static_cast<float>(n);
    Emit(n);
  }
  Vector3 g(0, -kGravity * gravity, 0);
  if (!worldSpace) g = glm::inverse(transform().rotation()) * g;
  // Clamped so a long step cannot turn the velocity round: drag 5 over 0.3 s would give -0.5.
  float keep = std::max(0.f, 1.f - drag * dt);
  for (std::size_t i = 0; i < particles_.size();) {
    Particle& p = particles_[i];
    p.age += dt;
    if (p.age >= p.lifetime) {
      // Fills the gap with the last particle and leaves i alone, so the one moved in is stepped
      // too.
      p = particles_.back();
      particles_.pop_back();
      continue;
    }
    p.velocity = (p.velocity + g * dt) * keep;
    p.position += p.velocity * dt;
    ++i;
  }
}

Vector3 ParticleSystem::WorldPosition(const Particle& p) const {
  return worldSpace ? p.position : transform().TransformPoint(p.position);
}

float ParticleSystem::SizeOf(const Particle& p) const {
  return LerpUnclamped(startSize, endSize, p.age / p.lifetime);
}

Color ParticleSystem::ColorOf(const Particle& p) const {
  return LerpUnclamped(startColor, endColor, Clamp01(p.age / p.lifetime));
}

void ParticleSystem::OnEnable() {
  ActiveList<ParticleSystem>::Add(this, listSlot_);
  if (playOnEnable) Play();
}

void ParticleSystem::OnDisable() {
  ActiveList<ParticleSystem>::Remove(this, listSlot_);
  Stop(true);
  played_ = false;
}

void ParticleSystem::Update() {
  Simulate(Time::deltaTime);
  // played_ keeps a system that still waits for its first Play from being hidden as finished.
  if (hideWhenDone && played_ && !loop && !isPlaying()) gameObject().SetActive(false);
}

}  // namespace engine
