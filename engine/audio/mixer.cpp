/*
 * Sums the busy voices into a stereo block, then applies the master gain and the limiter to the
 * sum. Play fills a slot and returns its index with a fresh serial; later calls go through Find,
 * which ignores a handle whose serial no longer matches. A voice holds a sound exactly while its
 * serial is not 0, so code that has checked the serial may use the sound. The setters only store
 * targets, and Mix moves the applied levels towards them.
 */
#include "engine/audio/mixer.hpp"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// NaN and both infinities give lo, so an infinite gain turns into silence, not into the top of the
// range.
float Sane(float v, float lo, float hi) { return std::isfinite(v) ? std::clamp(v, lo, hi) : lo; }

// Linear below the knee, then a smooth bend that never passes 1.
float SoftLimit(float x) {
  constexpr float kKnee = 0.8f;
  const float a = std::fabs(x);
  if (a <= kKnee) return x;
  // The bend starts with slope 1, so there is no corner at the knee. An input of 1.0 gives 0.8 +
  // 0.2 * tanh(1), about 0.95.
  const float bent = kKnee + (1.f - kKnee) * std::tanh((a - kKnee) / (1.f - kKnee));
  return x < 0.f ? -bent : bent;
}

}  // namespace

Mixer::Mixer(int sampleRate) : sampleRate_(std::max(1, sampleRate)) { buses_.fill(1.f); }

Mixer::Voice* Mixer::Find(VoiceHandle h) {
  if (!h || h.index >= kMaxVoices) return nullptr;
  Voice& v = voices_[h.index];
  return v.serial == h.serial ? &v : nullptr;
}

const Mixer::Voice* Mixer::Find(VoiceHandle h) const { return const_cast<Mixer*>(this)->Find(h); }

// Uses the gains as asked, not as ramped, and ignores pausing: a paused voice counts as loud as if
// it were playing.
float Mixer::Level(const Voice& v) const {
  return v.gain * buses_[static_cast<int>(v.bus)] * v.sound->LevelAt(static_cast<std::size_t>(v.position));
}

Mixer::Voice& Mixer::TakeVoice() {
  Voice* oldestQuiet = nullptr;
  Voice* quietest = nullptr;
  float quietestLevel = 0.f;
  for (Voice& v : voices_) {
    if (v.serial == 0) return v;
    const float level = Level(v);
    if (level <= kQuietLevel && (!oldestQuiet || v.serial < oldestQuiet->serial)) oldestQuiet = &v;
    // Equal levels go to the lower serial, the voice that started first.
    if (!quietest || level < quietestLevel || (level == quietestLevel && v.serial < quietest->serial)) {
      quietest = &v;
      quietestLevel = level;
    }
  }
  ++stats_.stolen;
  return oldestQuiet ? *oldestQuiet : *quietest;
}

VoiceHandle Mixer::Play(const SoundPtr& sound, const PlayParams& params) {
  if (!sound || sound->length() == 0) return {};
  Voice& v = TakeVoice();
  v.sound = sound;
  v.position = 0;
  v.gain = Sane(params.gain, 0.f, 4.f);
  // A 24000 Hz sound at pitch 1 on a 48000 Hz mixer steps 0.5 samples a frame.
  v.step = Sane(params.pitch, 0.01f, 16.f) * sound->sampleRate() / sampleRate_;
  v.applied = v.gain * buses_[static_cast<int>(params.bus)];  // starts at its level: no fade-in
  v.bus = params.bus;
  v.paused = false;
  v.serial = nextSerial_++;
  // Serial 0 marks a free slot, so the counter skips it when it wraps.
  if (nextSerial_ == 0) nextSerial_ = 1;
  ++stats_.started;
  return {static_cast<std::uint16_t>(&v - voices_.data()), v.serial};
}

void Mixer::Stop(VoiceHandle h) {
  if (Voice* v = Find(h)) {
    v->sound.reset();
    v->serial = 0;
  }
}

bool Mixer::IsPlaying(VoiceHandle h) const { return Find(h) != nullptr; }

void Mixer::SetGain(VoiceHandle h, float gain) {
  if (Voice* v = Find(h)) v->gain = Sane(gain, 0.f, 4.f);
}

void Mixer::SetPitch(VoiceHandle h, float pitch) {
  if (Voice* v = Find(h)) v->step = Sane(pitch, 0.01f, 16.f) * v->sound->sampleRate() / sampleRate_;
}

void Mixer::SetPaused(VoiceHandle h, bool paused) {
  if (Voice* v = Find(h)) v->paused = paused;
}

void Mixer::StopAll() {
  for (Voice& v : voices_) {
    v.sound.reset();
    v.serial = 0;
  }
}

void Mixer::SetMasterGain(float gain) { master_ = Sane(gain, 0.f, 4.f); }

void Mixer::SetBusGain(AudioBus bus, float gain) { buses_[static_cast<int>(bus)] = Sane(gain, 0.f, 4.f); }

int Mixer::activeVoices() const {
  return static_cast<int>(std::count_if(voices_.begin(), voices_.end(), [](const Voice& v) { return v.serial != 0; }));
}

float Mixer::Target(const Voice& v) const { return v.paused ? 0.f : v.gain * buses_[static_cast<int>(v.bus)]; }

void Mixer::Mix(float* out, int frames) {
  if (frames <= 0) return;
  std::fill(out, out + 2 * frames, 0.f);
  const float inv = 1.f / static_cast<float>(frames);
  for (Voice& v : voices_) {
    if (v.serial == 0) continue;
    const float target = Target(v);
    // A voice just paused is still mixed for one block, to fade out; only then is it skipped.
    if (v.paused && v.applied == 0.f) continue;  // stands still, silent
    const std::vector<float>& s = v.sound->samples();
    // Play refuses empty sounds, so the subtraction cannot wrap.
    const double end = static_cast<double>(s.size() - 1);
    const float from = v.applied;
    double pos = v.position;
    int i = 0;
    for (; i < frames && pos <= end; ++i) {
      const std::size_t k = static_cast<std::size_t>(pos);
      const float frac = static_cast<float>(pos - static_cast<double>(k));
      const float a = s[k];
      const float b = k + 1 < s.size() ? s[k + 1] : 0.f;
      // Reaches the target on the block's last frame: from 0 to 1 over 4 frames gives 0.25, 0.5,
      // 0.75, 1.
      const float g = from + (target - from) * (static_cast<float>(i + 1) * inv);
      const float y = (a + (b - a) * frac) * g;
      out[2 * i] += y;
      out[2 * i + 1] += y;
      // The position holds still during the fade-out, so a resumed voice picks up where it was
      // paused.
      if (!v.paused) pos += v.step;
    }
    v.applied = target;
    v.position = pos;
    if (pos > end) {  // played to the end
      v.sound.reset();
      v.serial = 0;
    }
  }
  // The master moves to its new level over a few milliseconds; before anything was mixed it is
  // there at once, so a mute set at start-up lets nothing through.
  const float masterTarget = muted_ ? 0.f : master_;
  if (!mixedYet_) masterApplied_ = masterTarget;
  mixedYet_ = true;
  // 5 ms: 240 frames at 48000 Hz.
  const int ramp = std::max(1, sampleRate_ / 200);
  const float stepPerFrame = (masterTarget - masterApplied_) / static_cast<float>(ramp);
  float g = masterApplied_;
  for (int i = 0; i < frames; ++i) {
    g = i < ramp ? g + stepPerFrame : masterTarget;
    out[2 * i] = SoftLimit(out[2 * i] * g);
    out[2 * i + 1] = SoftLimit(out[2 * i + 1] * g);
  }
  if (frames < ramp) {
    // A block shorter than the ramp keeps the level it got to, and the next block sets off from
    // there.
    masterApplied_ = g;
    return;
  }
  masterApplied_ = masterTarget;
}

}  // namespace engine
