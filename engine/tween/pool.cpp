/*
 * Plays tweens and sequences held in reusable slots. Update begins tweens that have no delay, then
 * advances those without a parent through Goto, which turns a clock into a loop and an eased
 * fraction and writes the property through Apply; a sequence drives its children the same way from
 * RunSequence. MarkDead ends a tween and Compact frees its slot later, once updating_ is back to
 * 0. Setters and callbacks run in between and may create or kill tweens, so loops go by index and
 * phases are checked again after such calls.
 */
#include "engine/tween/detail/pool.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/tween/tween_system.hpp"

namespace engine::tween::detail {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

Quaternion AsQuat(const Vector4& v) { return Unpack<Quaternion>(v); }

// Spherical interpolation on the shorter arc; `t` may leave 0..1 (back and bounce eases).
Quaternion Slerp(Quaternion a, Quaternion b, float t) {
  float d = glm::dot(a, b);
  // A quaternion and its negative are the same rotation; a negative dot product means the other
  // sign lies nearer.
  if (d < 0.f) {
    b = -b;
    d = -d;
  }
  // For nearly equal rotations sin(theta) is close to 0 and would spoil the division below, so
  // they are blended linearly.
  if (d > 0.9995f) return glm::normalize(a + (b - a) * t);
  const float theta = std::acos(std::min(d, 1.f));
  const float s = std::sin(theta);
  return glm::normalize(a * (std::sin((1.f - t) * theta) / s) + b * (std::sin(t * theta) / s));
}

// `q` applied `n` times.
Quaternion Power(Quaternion q, std::int64_t n) {
  // Makes w positive, so the turn is at most 180 degrees and goes the short way.
  if (q.w < 0.f) q = -q;
  const float half = std::acos(std::min(q.w, 1.f));
  const float s = std::sin(half);
  // Without a turn there is no axis, and the divisions below would be by about 0.
  if (s < 1e-6f) return QuaternionIdentity();
  const Vector3 axis(q.x / s, q.y / s, q.z / s);
  // A quarter turn has half = 45 degrees, so n = 3 gives 270 degrees.
  return glm::angleAxis(2.f * half * static_cast<float>(n), axis);
}

// The same input gives the same bits, which lets shake keys be computed again each frame instead
// of stored.
std::uint64_t Mix64(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ull;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}
// Keeps the top 24 bits, which a float holds exactly, so the result stays below 1.
float Unit(std::uint64_t bits) { return static_cast<float>(bits >> 40) / static_cast<float>(1ull << 24); }

// The ends of loop 0 are returned as they are, because start + change can miss the end by
// rounding. From 2 to 5, loop 1 at e 0.5 gives 2 + 3 * 1.5 = 6.5.
Vector4 LinearAt(const Slot& s, std::int64_t loop, float e) {
  if (loop == 0 && e == 0.f) return s.start;
  if (loop == 0 && e == 1.f) return s.end;
  return s.start + s.change * (static_cast<float>(loop) + e);
}

Quaternion RotationAt(const Slot& s, std::int64_t loop, float e) {
  const Quaternion a = AsQuat(s.start);
  const Quaternion b = AsQuat(s.end);
  if (loop == 0) {
    if (e == 0.f) return a;
    if (e == 1.f) return b;
    return Slerp(a, b, e);
  }
  // Later incremental loops repeat the same turn from where the previous one ended: a turn from 0
  // to 90 degrees runs from 180 to 270 in loop 2.
  const Quaternion delta = b * glm::inverse(a);
  const Quaternion base = glm::normalize(Power(delta, loop) * a);
  return Slerp(base, glm::normalize(delta * base), e);
}

// Constant speed along straight segments from the start through every point.
Vector3 PathAt(const Slot& s, std::int64_t loop, float e) {
  const Vector3 first(s.start);
  // A path without points stays at its start; lengths is empty too and has no back().
  if (s.points.empty()) return first;
  const Vector3 last = s.points.back();
  const Vector3 shift = (last - first) * static_cast<float>(loop);
  if (e == 0.f) return first + shift;
  if (e == 1.f) return last + shift;
  const float total = s.lengths.back();
  const float dist = e * total;
  // lengths holds running totals, so the first one not below dist names the segment. With lengths
  // 3 and 7, e 0.5 gives dist 3.5, an eighth of the way along the second segment.
  auto it = std::lower_bound(s.lengths.begin(), s.lengths.end(), dist);
  // An ease that overshoots gives a dist past the total, which extends the last segment; a
  // negative dist extends the first one backwards.
  std::size_t i = it == s.lengths.end() ? s.lengths.size() - 1 : static_cast<std::size_t>(it - s.lengths.begin());
  const Vector3 a = i == 0 ? first : s.points[i - 1];
  const Vector3 b = s.points[i];
  const float from = i == 0 ? 0.f : s.lengths[i - 1];
  const float segment = s.lengths[i] - from;
  // Two equal points in a row make a segment of no length, which must not be divided by.
  if (segment <= 0.f) return b + shift;
  return a + (b - a) * ((dist - from) / segment) + shift;
}

// Shake key j (1..shakes): the offset in degrees. Keys alternate sides around a random base
// direction, each turned by up to `randomness` degrees, scaled so the largest shaking axis reaches
// its strength; keys 0 and shakes + 1 are the start rotation itself.
Vector3 ShakeKey(const Slot& s, std::int64_t j) {
  if (j <= 0 || j > s.shakes) return Vector3(0.f);
  const std::uint64_t bits = Mix64(s.seed ^ Mix64(static_cast<std::uint64_t>(j)));
  const float tilt = (Unit(bits) * 2.f - 1.f) * s.randomness;
  const float spin = Unit(Mix64(bits)) * 360.f;
  const Vector3 base = s.shakeBase;
  // Close to vertical, the cross product with the y axis would shrink towards zero and could not
  // be normalised, so the x axis is used.
  const Vector3 side = glm::normalize(glm::cross(base, std::fabs(base.y) < 0.9f ? Vector3(0, 1, 0) : Vector3(1, 0, 0)));
  // side is perpendicular to base and stays so when spun around it, so turning base about this
  // axis moves it by exactly tilt degrees.
  const Vector3 axis = AngleAxis(spin, base) * side;
  Vector3 dir = AngleAxis(tilt, axis) * base;
  if (j % 2 == 0) dir = -dir;
  float largest = 0.f;
  for (int k = 0; k < 3; ++k) {
    if (s.strength[k] != 0.f) largest = std::max(largest, std::fabs(dir[k]));
  }
  // The direction has almost nothing along the shaking axes, so it cannot be scaled up to the
  // strength.
  if (largest < 1e-6f) return Vector3(0.f);
  // With 4 shakes the fading amplitudes are 0.8, 0.6, 0.4 and 0.2.
  const float amplitude = s.fadeOut ? 1.f - static_cast<float>(j) / static_cast<float>(s.shakes + 1) : 1.f;
  return s.strength * dir * (amplitude / largest);
}

Quaternion ShakeAt(const Slot& s, float e) {
  const Quaternion rest = AsQuat(s.start);
  if (e <= 0.f || e >= 1.f) return rest;
  // The keys split the time into shakes + 1 equal spans. With 4 shakes, e 0.5 gives x 2.5, halfway
  // between keys 2 and 3.
  const float x = e * static_cast<float>(s.shakes + 1);
  const float i = std::floor(x);
  const float u = x - i;
  const Vector3 a = ShakeKey(s, static_cast<std::int64_t>(i));
  const Vector3 b = ShakeKey(s, static_cast<std::int64_t>(i) + 1);
  // The smoothing has zero slope at both ends, so the motion slows to a stop at each key instead
  // of turning sharply.
  const Vector3 offset = a + (b - a) * (u * u * (3.f - 2.f * u));
  return glm::normalize(rest * Euler(offset));
}

}  // namespace

float SanitizeSeconds(float seconds) { return std::isnan(seconds) || seconds < 0.f ? 0.f : seconds; }

// Without a duration even an endless tween plays once; FinalProgress would otherwise divide by
// zero in its endless branch.
int EffectiveLoops(const Slot& s) { return s.duration > 0.f ? s.loops : 1; }

double PlayLength(const Slot& s) {
  if (s.kind == Kind::Sequence) return s.delay + s.length;
  const int loops = EffectiveLoops(s);
  // Delay 0.5, duration 2 and 3 loops give 6.5.
  return loops < 0 ? kInfinity : s.delay + static_cast<double>(s.duration) * loops;
}

// The serial ties a handle to the pool that made it, so a handle from another engine's pool is
// refused even where its index would fit.
Pool* PoolFor(const Handle& h) {
  TweenSystem* system = h.serial == 0 ? nullptr : FindSystem();
  return system && system->pool().serial() == h.serial ? &system->pool() : nullptr;
}

Slot* LiveSlot(const Handle& h) {
  Pool* pool = PoolFor(h);
  return pool ? pool->Resolve(h) : nullptr;
}

// --- slots -----------------------------------------------------------------------------------

void Pool::AddChunk() {
  chunks_.push_back(std::make_unique<Slot[]>(kChunk));
  // Room for common paths and sequences in every slot, so a warm pool never allocates
  // whichever slot a path or a sequence lands in.
  for (std::uint32_t i = 0; i < kChunk; ++i) {
    Slot& fresh = chunks_.back()[i];
    fresh.points.reserve(kReservedPoints);
    fresh.lengths.reserve(kReservedPoints);
    fresh.items.reserve(kReservedItems);
  }
}

void Pool::Reserve(std::uint32_t slots) {
  while (chunks_.size() * kChunk < slots) AddChunk();
  chunks_.reserve(chunks_.size() * 2);
  free_.reserve(slots);
  active_.reserve(slots);
}

Handle Pool::Allocate(Kind kind) {
  std::uint32_t index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    if (count_ == chunks_.size() * kChunk) AddChunk();
    index = count_++;
  }
  Slot& s = At(index);
  // Accessors, callbacks, target and vectors were emptied by Recycle. The generation is left
  // alone, as it already rose when the last tween here died.
  s.phase = Phase::Live;
  s.kind = kind;
  s.ease = kind == Kind::Shake ? Ease::Linear : Ease::OutQuad;
  s.loopType = LoopType::Restart;
  s.unscaled = s.paused = s.started = s.hasTarget = s.fadeOut = false;
  s.loops = 1;
  s.parent = kNone;
  // Update compares this with its own frame to give a new tween no time in the frame that made it.
  s.createdFrame = Time::frameCount;
  s.clock = 0;
  s.delay = s.duration = 0;
  s.start = s.end = s.change = s.applied = Vector4(0.f);
  s.length = s.lastStart = 0;
  active_.push_back(index);
  return {index, s.generation, serial_};
}

// A dead slot gives null even before it is recycled.
Slot* Pool::Resolve(const Handle& h) {
  if (h.serial != serial_ || h.index >= count_) return nullptr;
  Slot& s = At(h.index);
  return s.phase == Phase::Live && s.generation == h.generation ? &s : nullptr;
}

// A second call stops at the phase test, so the generation rises once per life.
void Pool::MarkDead(std::uint32_t index) {
  Slot& s = At(index);
  if (s.phase != Phase::Live) return;
  s.phase = Phase::Dead;
  ++s.generation;
  dirty_ = true;
  if (s.kind == Kind::Sequence) {
    // Children go with their sequence: Update skips tweens that have a parent, so they would
    // otherwise stay live without moving.
    for (std::size_t i = 0; i < s.items.size(); ++i) {
      const SequenceItem it = s.items[i];
      if (Resolve({it.index, it.generation, serial_})) MarkDead(it.index);
    }
  }
}

void Pool::Recycle(std::uint32_t index) {
  Slot& s = At(index);
  s.get.Reset();
  s.set.Reset();
  s.resolveEnd.Reset();
  s.onComplete.Reset();
  s.target = nullptr;
  // clear() keeps the capacity, so the room reserved by AddChunk survives reuse.
  s.points.clear();
  s.lengths.clear();
  s.items.clear();
  s.phase = Phase::Free;
  free_.push_back(index);
}

// Waits for the outermost pass or kill to end, because those walk active_ by position. Survivors
// slide down in place, which keeps creation order: 7, 8, 9 with 8 dead becomes 7, 9.
void Pool::Compact() {
  if (!dirty_ || updating_ > 0) return;
  dirty_ = false;
  std::size_t w = 0;
  for (std::size_t r = 0; r < active_.size(); ++r) {
    const std::uint32_t index = active_[r];
    if (At(index).phase == Phase::Dead) {
      Recycle(index);
    } else {
      active_[w++] = index;
    }
  }
  active_.resize(w);
}

int Pool::liveCount() {
  int n = 0;
  // Dead entries stay in active_ until Compact runs, so its size alone would count too many.
  for (std::uint32_t index : active_) n += At(index).phase == Phase::Live ? 1 : 0;
  return n;
}

// --- the frame -------------------------------------------------------------------------------

void Pool::Update(double dt, double unscaledDt, std::uint64_t frame) {
  // A counter and not a flag, because callbacks can call Kill, which raises it again.
  ++updating_;
  // New tweens read their start values before any tween moves in this pass, so two blendable
  // tweens made together both see the property as it was.
  for (std::size_t i = 0; i < active_.size(); ++i) {
    Slot& s = At(active_[i]);
    // Delayed tweens begin in Goto once their delay has passed, and children when their sequence
    // reaches them.
    if (s.phase != Phase::Live || s.parent != kNone || s.paused || s.started || s.delay > 0.f) continue;
    // hasTarget tells a destroyed target from a tween that was never given one.
    if (s.hasTarget && !s.target) {
      MarkDead(active_[i]);
    } else {
      Begin(s);
    }
  }
  // Tweens created by callbacks during this pass are appended and reached in the same pass.
  for (std::size_t i = 0; i < active_.size(); ++i) {
    const std::uint32_t index = active_[i];
    Slot& s = At(index);
    if (s.phase != Phase::Live || s.parent != kNone || s.paused) continue;
    // A tween made in this frame starts at elapsed 0 and moves from the next frame on; one made
    // after the last pass (late in the previous frame) starts now and takes this frame's time.
    const double step = s.createdFrame == frame ? 0.0 : (s.unscaled ? unscaledDt : dt);
    Goto(index, s.clock + step);
  }
  --updating_;
  Compact();
}

void Pool::Goto(std::uint32_t index, double clock) {
  Slot& s = At(index);
  if (s.phase != Phase::Live) return;
  if (s.hasTarget && !s.target) {
    MarkDead(index);
    return;
  }
  // A tween that begins in this call counts as moved even if its clock stands still. One already
  // begun by Update writes nothing until time passes.
  const bool moved = !s.started || clock != s.clock;
  s.clock = clock;
  const double t = clock - s.delay;
  if (!s.started) {
    if (t + kTimeEpsilon < 0.0) return;
    Begin(s);
    // The getters called by Begin may have killed the tween.
    if (s.phase != Phase::Live) return;
  }
  if (!moved) return;  // time scale 0: leave the property alone
  if (s.kind == Kind::Sequence) {
    RunSequence(index, std::max(0.0, t));
    return;
  }
  const int loops = EffectiveLoops(s);
  const double total = loops < 0 ? kInfinity : static_cast<double>(s.duration) * loops;
  // A zero duration has a total of 0 and finishes the first time it moves; an endless tween has an
  // infinite total and does not finish here.
  if (t + kTimeEpsilon >= total) {
    Finish(index, FinalProgress(s));
    return;
  }
  Apply(s, At(s, std::max(0.0, t)));
}

void Pool::Begin(Slot& s) {
  s.started = true;
  if (s.kind == Kind::Sequence) return;
  s.start = s.get ? s.get() : Vector4(0.f);
  // Computed at the start of play, so the end follows the state of that moment and not of the
  // tween's creation.
  if (s.resolveEnd) s.end = s.resolveEnd();
  s.change = s.end - s.start;
  s.applied = Vector4(0.f);
  if (s.kind == Kind::Path) {
    s.lengths.resize(s.points.size());
    Vector3 previous(s.start);
    float sum = 0.f;
    for (std::size_t i = 0; i < s.points.size(); ++i) {
      sum += glm::length(s.points[i] - previous);
      s.lengths[i] = sum;
      previous = s.points[i];
    }
  }
}

Pool::Progress Pool::Shape(const Slot& s, std::int64_t loop, double fraction) const {
  // Time is reversed before the ease is applied, so the way back retraces the same curve: loop 1
  // at fraction 0.25 evaluates the ease at 0.75.
  const bool backwards = s.loopType == LoopType::Yoyo && (loop % 2) != 0;
  const float f = static_cast<float>(std::clamp(fraction, 0.0, 1.0));
  return {s.loopType == LoopType::Incremental ? loop : 0, Evaluate(s.ease, backwards ? 1.f - f : f)};
}

Pool::Progress Pool::At(const Slot& s, double t) const {
  const double d = s.duration;
  if (d <= 0.0) return FinalProgress(s);
  auto loop = static_cast<std::int64_t>(std::floor(t / d));
  double fraction = t / d - static_cast<double>(loop);
  // At the very end of play the floor gives one loop too many; this holds the end of the last loop
  // instead of the start of another.
  if (s.loops >= 0 && loop >= s.loops) {
    loop = s.loops - 1;
    fraction = 1.0;
  }
  return Shape(s, loop, fraction);
}

Pool::Progress Pool::FinalProgress(const Slot& s) const {
  const int loops = EffectiveLoops(s);
  // A Yoyo tween of 2 loops ends on loop 1, which runs backwards, so its final value is the start.
  if (loops >= 0) return Shape(s, loops - 1, 1.0);
  // Endless: the end of the loop being played (on a boundary, the loop that has just ended).
  const double t = std::max(0.0, s.clock - s.delay - kTimeEpsilon);
  // With duration 1, no delay and clock 3, the epsilon makes this loop 2 and not 3.
  return Shape(s, static_cast<std::int64_t>(std::floor(t / s.duration)), 1.0);
}

void Pool::Apply(Slot& s, Progress p) {
  switch (s.kind) {
    case Kind::Value:
      s.set(LinearAt(s, p.loop, p.eased));
      break;
    case Kind::Blend: {
      // Only the change since the last call is added to what the property holds now, so blends on
      // one property add up. A total going from 2 to 3 adds 1.
      const Vector4 total = s.change * (static_cast<float>(p.loop) + p.eased);
      const Vector4 current = s.get();
      const Vector4 step = total - s.applied;
      s.applied = total;
      s.set(current + step);
      break;
    }
    case Kind::Rotation:
      s.set(Pack(RotationAt(s, p.loop, p.eased)));
      break;
    case Kind::Path:
      s.set(Pack(PathAt(s, p.loop, p.eased)));
      break;
    case Kind::Shake:
      s.set(Pack(ShakeAt(s, p.eased)));
      break;
    case Kind::Sequence:
      break;
  }
}

void Pool::Finish(std::uint32_t index, Progress final) {
  Slot& s = At(index);
  Apply(s, final);
  if (s.phase != Phase::Live) return;  // its own setter killed it
  Complete(index);
}

void Pool::Complete(std::uint32_t index) {
  // Dead before the callback runs, so the tween's own handle is inert there and killing it again
  // does nothing.
  MarkDead(index);
  // Moved out first: the callback may start a tween that reuses this slot.
  Callback done = std::move(At(index).onComplete);
  if (done) done();
}

// --- sequences -------------------------------------------------------------------------------

void Pool::RunSequence(std::uint32_t index, double t) {
  // Children may append to or kill the sequence from their callbacks: nothing is held across them.
  for (std::size_t i = 0;; ++i) {
    Slot& s = At(index);
    if (s.phase != Phase::Live) return;
    if (i >= s.items.size()) break;
    const SequenceItem it = s.items[i];
    if (t + kTimeEpsilon < it.at) break;  // items are in order of start
    // Finished children no longer resolve and are passed over. At t 3, a child placed at 2 is set
    // to 1 on its own clock, which includes its delay.
    if (Resolve({it.index, it.generation, serial_})) Goto(it.index, t - it.at);
  }
  // Looked up again after the children have run, as they may have killed the sequence or made it
  // longer.
  Slot& s = At(index);
  if (s.phase == Phase::Live && t + kTimeEpsilon >= s.length) FinishSequence(index);
}

// Children still live jump to their ends in order of start, before the sequence's own callback
// runs.
void Pool::FinishSequence(std::uint32_t index) {
  for (std::size_t i = 0;; ++i) {
    Slot& s = At(index);
    if (s.phase != Phase::Live) return;
    if (i >= s.items.size()) break;
    const SequenceItem it = s.items[i];
    if (Resolve({it.index, it.generation, serial_})) Kill(it.index, true);
  }
  // The last child's callback may have killed the sequence, which must then not complete.
  if (At(index).phase != Phase::Live) return;
  Complete(index);
}

void Pool::Append(std::uint32_t sequence, const Handle& child, bool join) {
  Slot* c = Resolve(child);
  if (!c) {
    Log::Warning("tween: a finished or killed tween cannot join a sequence");
    return;
  }
  if (child.index == sequence || c->kind == Kind::Sequence || c->parent != kNone || c->clock > 0.0) {
    Log::Warning("tween: a tween that has already played or belongs to a sequence cannot join another");
    return;
  }
  Slot& s = At(sequence);
  // From here on Update skips the child and only the sequence moves it.
  c->parent = sequence;
  c->started = false;  // it reads its start value when the sequence reaches it
  // Appending 2 s and joining 3 s puts both at 0 and makes the length 3, so the next append starts
  // at 3. lastStart belongs to the latest piece, so items stay in the order that RunSequence stops
  // on.
  const double at = join ? s.lastStart : s.length;
  s.items.push_back({child.index, child.generation, at});
  if (join) {
    s.length = std::max(s.length, at + PlayLength(*c));
  } else {
    s.lastStart = at;
    // Measured now, so an endless child makes the sequence's length infinite.
    s.length = at + PlayLength(*c);
  }
}

void Pool::AppendInterval(std::uint32_t sequence, float seconds) {
  Slot& s = At(sequence);
  // The gap counts as a piece: a Join after it starts together with the gap, not behind it.
  s.lastStart = s.length;
  s.length += SanitizeSeconds(seconds);
}

// --- kills -----------------------------------------------------------------------------------

void Pool::Kill(std::uint32_t index, bool complete) {
  Slot& s = At(index);
  if (s.phase != Phase::Live) return;
  ++updating_;  // no recycling while callbacks run
  if (!complete) {
    MarkDead(index);
  } else if (s.kind == Kind::Sequence) {
    s.started = true;
    FinishSequence(index);
  } else {
    // The final value is worked out from the start and change that Begin records, so a tween that
    // has not begun must read them first.
    if (!s.started) Begin(s);
    if (s.phase == Phase::Live) Finish(index, FinalProgress(s));
  }
  --updating_;
  Compact();
}

void Pool::KillAll(bool complete) {
  ++updating_;
  for (std::size_t i = 0; i < active_.size(); ++i) {
    const std::uint32_t index = active_[i];
    // Children are left to their sequence, which ends them itself. Tweens started by completion
    // callbacks land at the end of active_ and are reached too.
    if (At(index).phase == Phase::Live && At(index).parent == kNone) Kill(index, complete);
  }
  --updating_;
  Compact();
}

int Pool::KillTarget(const Object* target, bool complete) {
  // A destroyed target also reads as null, so a null argument would match tweens that have lost
  // theirs.
  if (!target) return 0;
  int n = 0;
  ++updating_;
  for (std::size_t i = 0; i < active_.size(); ++i) {
    const std::uint32_t index = active_[i];
    Slot& s = At(index);
    // Children of sequences match too; their sequence plays on with its length unchanged.
    if (s.phase == Phase::Live && s.hasTarget && s.target.get() == target) {
      Kill(index, complete);
      ++n;
    }
  }
  --updating_;
  Compact();
  return n;
}

}  // namespace engine::tween::detail
