#pragma once
// Particle effects, simulated on the CPU (so headless runs behave the same) and drawn by the
// renderer as soft camera-facing discs in one instanced draw for every system in view.
//
// Two uses: a burst that plays when its object is shown and hides the object when its last
// particle dies (effects kept in fixed rings and shown where they are needed), and a looping
// emitter switched with Play() and Stop() (a muzzle effect).
#include <cstdint>
#include <vector>

#include "engine/core/gameobject.hpp"
#include "engine/core/math.hpp"
#include "engine/render/detail/active_list.hpp"

namespace engine {

// What an effect looks like; copied with the effect, unlike its live particles.
struct ParticleSettings {
  // Emission.
  bool loop = false;           // false: one burst of `burstCount`; true: `rate` per second
  int burstCount = 20;
  float rate = 30.f;
  bool playOnEnable = true;
  bool hideWhenDone = true;    // a finished burst deactivates its object
  int maxParticles = 256;
  // Each particle.
  float lifetime = 0.6f;
  float lifetimeRandomness = 0.3f;  // fraction of the lifetime taken off at random
  float speed = 3.f;
  float speedRandomness = 0.5f;     // fraction of the speed taken off at random
  float startSize = 0.25f;          // world units across
  float endSize = 0.f;
  Color startColor = Color::White();
  Color endColor{1, 1, 1, 0};
  float gravity = 0.f;     // multiples of 9.81 down world -Y
  float drag = 0.f;        // fraction of the velocity lost per second
  float coneAngle = 180.f; // half angle around local +Z; 180 emits in every direction
  float radius = 0.f;      // particles start inside this sphere
  bool worldSpace = true;  // false: particles move with the object
};

class ParticleSystem : public Behaviour, public ParticleSettings {
 public:
  struct Particle {
    Vector3 position;  // world space, or local when !worldSpace
    Vector3 velocity;
    float age = 0;
    float lifetime = 1;
  };

  ParticleSystem() = default;
  ParticleSystem(const ParticleSystem& o);

  // Clears and starts again (a burst emits at once).
  void Play();
  // Makes room for maxParticles now; scene builders call it for effects stored hidden, so their
  // first play allocates nothing.
  void Reserve() { particles_.reserve(static_cast<std::size_t>(maxParticles > 0 ? maxParticles : 0)); }
  // Stops emitting; particles already out live on unless `clear`.
  void Stop(bool clear = false);
  void Clear() { particles_.clear(); }
  // Emitting, or particles still alive.
  bool isPlaying() const { return emitting_ || !particles_.empty(); }
  bool isEmitting() const { return emitting_; }
  int particleCount() const { return static_cast<int>(particles_.size()); }
  const std::vector<Particle>& particles() const { return particles_; }

  // World position, size and colour of a particle for drawing.
  Vector3 WorldPosition(const Particle& p) const;
  float SizeOf(const Particle& p) const;
  Color ColorOf(const Particle& p) const;

  void Simulate(float dt);

  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  friend class ActiveList<ParticleSystem>;
  void Emit(int count);
  float NextRandom();  // 0..1
  ListSlot listSlot_;
  std::vector<Particle> particles_;
  float emitCarry_ = 0;
  std::uint32_t rng_ = 1;
  bool emitting_ = false;
  bool played_ = false;  // since the object was last shown
};

}  // namespace engine
