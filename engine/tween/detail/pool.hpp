#pragma once
// Internal to the tween package: the recycled slots behind Tween and Sequence handles.
// Slots live in fixed chunks, so their addresses stay put while callbacks create more tweens;
// a finished slot is recycled only between update passes, and its generation changes at once,
// so old handles go inert.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/object.hpp"
#include "engine/tween/tween.hpp"

namespace engine::tween::detail {

inline constexpr std::uint32_t kNone = 0xffffffffu;
// Time comparisons allow 1e-6 s, so a 0.1 s tween ends after exactly 6 frames of 1/60 s.
inline constexpr double kTimeEpsilon = 1e-6;

enum class Phase : std::uint8_t { Free, Live, Dead };

struct SequenceItem {
  std::uint32_t index;
  std::uint32_t generation;
  double at;  // start on the sequence's clock
};

struct Slot {
  std::uint32_t generation = 1;
  Phase phase = Phase::Free;
  Kind kind = Kind::Value;
  Ease ease = Ease::OutQuad;
  LoopType loopType = LoopType::Restart;
  bool unscaled = false;
  bool paused = false;
  bool started = false;  // start value captured
  bool hasTarget = false;
  int loops = 1;  // -1 endless
  std::uint32_t parent = kNone;  // the sequence driving it
  std::uint64_t createdFrame = 0;
  double clock = 0;  // seconds played, delay included
  float delay = 0;
  float duration = 0;

  Vector4 start{0.f}, end{0.f}, change{0.f};
  Vector4 applied{0.f};  // blendable: the change added so far
  Getter get;
  Setter set;
  Getter resolveEnd;  // computes `end` when the tween starts (look-at)
  Callback onComplete;
  Ref<Object> target;

  // Path: the points after the start, and the path length up to each one.
  std::vector<Vector3> points;
  std::vector<float> lengths;

  // Shake.
  Vector3 strength{0.f};
  Vector3 shakeBase{0.f};
  float randomness = 0;
  int shakes = 0;
  bool fadeOut = false;
  std::uint64_t seed = 0;

  // Sequence.
  std::vector<SequenceItem> items;
  double length = 0;     // end of the last appended piece
  double lastStart = 0;  // where Join places a tween
};

class Pool {
 public:
  explicit Pool(std::uint32_t serial) : serial_(serial) {}

  std::uint32_t serial() const { return serial_; }
  Handle Allocate(Kind kind);
  // Makes room for `slots` tweens up front, so the first busy stage allocates nothing.
  void Reserve(std::uint32_t slots);
  Slot& At(std::uint32_t index) { return chunks_[index / kChunk][index % kChunk]; }
  // The live slot behind a handle, or null.
  Slot* Resolve(const Handle& h);

  void Update(double dt, double unscaledDt, std::uint64_t frame);
  void Kill(std::uint32_t index, bool complete);
  void KillAll(bool complete);
  int KillTarget(const Object* target, bool complete);
  void Append(std::uint32_t sequence, const Handle& child, bool join);
  void AppendInterval(std::uint32_t sequence, float seconds);
  int liveCount();
  int size() const { return static_cast<int>(count_); }

 private:
  static constexpr std::uint32_t kChunk = 64;
  static constexpr std::size_t kReservedPoints = 16;
  static constexpr std::size_t kReservedItems = 8;
  struct Progress {
    std::int64_t loop;  // counts only for incremental loops
    float eased;
  };

  void AddChunk();
  void Goto(std::uint32_t index, double clock);
  void Begin(Slot& s);
  void Apply(Slot& s, Progress p);
  void Finish(std::uint32_t index, Progress final);
  void Complete(std::uint32_t index);  // marks it dead, then runs its completion callback
  void FinishSequence(std::uint32_t index);
  void RunSequence(std::uint32_t index, double t);
  void MarkDead(std::uint32_t index);
  void Recycle(std::uint32_t index);
  void Compact();
  Progress At(const Slot& s, double t) const;
  Progress Shape(const Slot& s, std::int64_t loop, double fraction) const;
  Progress FinalProgress(const Slot& s) const;

  std::uint32_t serial_;
  std::vector<std::unique_ptr<Slot[]>> chunks_;
  std::uint32_t count_ = 0;
  std::vector<std::uint32_t> free_;
  std::vector<std::uint32_t> active_;  // in creation order
  bool dirty_ = false;
  int updating_ = 0;
};

// The current engine's pool when it made `h`, or null.
Pool* PoolFor(const Handle& h);
// The live slot behind a handle in the current engine, or null.
Slot* LiveSlot(const Handle& h);

float SanitizeSeconds(float seconds);
int EffectiveLoops(const Slot& s);
// Seconds the tween takes, delay included (infinite when endless).
double PlayLength(const Slot& s);

}  // namespace engine::tween::detail
