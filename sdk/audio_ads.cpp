/*
 * Plays short audio adverts, each with a tappable icon on the overlay, and can lower the game's
 * sound meanwhile. One shared state holds the jingle, the log level and the units. Units offer
 * nothing until Initialize has accepted a key and the configured number of frames has passed.
 * ShowAd then starts an advert, and Update, HideAd or OnDestroy ends it. The setters only change
 * flags; ApplyVoice turns those into mixer gains.
 */
#include "sdk/audio_ads.hpp"

#include <cctype>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "engine/audio/audio_system.hpp"
#include "engine/audio/synth.hpp"
#include "engine/core/engine.hpp"
#include "sdk/overlay.hpp"

namespace audioad {

using namespace engine;
using namespace sdk::overlay_ui;

namespace {

constexpr float kPulseHz = 2.f;
constexpr float kPulseDepth = 0.08f;
constexpr double kRetrySeconds = 1.0;  // an answer of "no ad" holds this long

// The SDK's state in the running engine; it goes with the engine's overlay.
class SdkState : public Behaviour {
 public:
  bool initialising = false;
  std::uint64_t initFrame = 0;
  LogLevel level = LogLevel::Info;
  SoundPtr jingle;
  std::vector<Ref<AudioAdUnit>> units;
};

Ref<SdkState>& Slot() {
  static Ref<SdkState> slot;
  return slot;
}

// Creates the state on first use, and again once the overlay holding the last one is gone, because
// the Ref in Slot then reads null. Say and IsInitialized read Slot directly, so merely logging or
// asking creates nothing.
SdkState& State() {
  if (SdkState* s = Slot().get()) return *s;
  SdkState& s = sdk::Overlay::Get().gameObject().AddComponent<SdkState>();
  Slot() = &s;
  return s;
}

void Say(LogLevel level, const std::string& text) {
  const SdkState* s = Slot().get();
  const LogLevel allowed = s ? s->level : LogLevel::Info;
  if (level == LogLevel::None || static_cast<int>(level) > static_cast<int>(allowed)) return;
  const std::string line = "[audio ad] " + text;
  if (level == LogLevel::Error) Log::Error(line);
  else if (level == LogLevel::Warning) Log::Warning(line);
  else Log::Info(line);
}

}  // namespace

// The sponsor's sonic logo: a five-note bell motif, then a high bell over a soft C major pad; 2.4 s.
SoundPtr AudioAdSdk::MakeJingle(int rate) {
  SoundSynth s(rate, 2.4f);
  const Layer bell{.wave = Wave::Sine, .length = 0.55f, .freq = NoteHz(76), .gain = 0.5f, .env = {.attack = 0.003f, .decay = 0.5f}};
  s.Notes(bell, {76, 79, 84, 83, 79}, 0.18f);
  Layer high = bell;
  // Bell and pad both enter at 0.9 s and end at 2.3 s and 2.35 s, inside the 2.4 s given to the
  // synth; lengthening either means raising that figure too.
  high.start = 0.9f;
  high.length = 1.4f;
  high.freq = NoteHz(88);
  high.env = {.attack = 0.005f, .hold = 0.2f, .decay = 1.2f, .curve = 3};
  s.Add(high);
  for (float note : {60.f, 64.f, 67.f}) {  // C major under the high E
    s.Add({.wave = Wave::Triangle, .start = 0.9f, .length = 1.45f, .freq = NoteHz(note), .gain = 0.18f,
           .env = {.attack = 0.08f, .hold = 0.3f, .decay = 1.05f, .curve = 3}, .vibratoHz = 5, .vibratoCents = 6});
  }
  return s.Build("audio ad jingle", 0.7f);
}

// Has an effect only while no jingle is held, so it must come before Initialize, which synthesises
// one if none was given. A sound at another sample rate than the audio system's is ignored.
void AudioAdSdk::UseJingle(SoundPtr jingle) {
  SdkState& s = State();
  if (!s.jingle && jingle && jingle->sampleRate() == Audio::sampleRate()) s.jingle = std::move(jingle);
}

namespace {

double Now() { return Time::realtimeSinceStartup; }

// Anchor and pivot of each position, and which way the offsets point (inwards).
struct Placement {
  Vector2 anchor;
  Vector2 inward;
};
// Positions count row by row from the top left, three to a row. Index 5 gives column 1 and row
// 0.5, so the anchor is (1, 0.5) and inward is (-1, -1). A centred column or row has no inner side
// and takes +x or -y.
Placement PlacementOf(IconPosition p) {
  const int i = static_cast<int>(p);
  const float col = static_cast<float>(i % 3) * 0.5f;        // 0 left, 0.5 centre, 1 right
  const float row = 1.f - static_cast<float>(i / 3) * 0.5f;  // 1 top, 0.5 middle, 0 bottom
  return {{col, row}, {col > 0.75f ? -1.f : 1.f, row < 0.25f ? 1.f : -1.f}};
}

}  // namespace

// --- the SDK --------------------------------------------------------------------------------

bool AudioAdSdk::IsWellFormedKey(std::string_view key) {
  // That is 32 digits and 4 hyphens. The length is tested before each read, so a short key fails
  // cleanly, and the final comparison refuses trailing characters.
  constexpr std::size_t kGroups[] = {8, 4, 4, 4, 12};
  std::size_t at = 0;
  for (std::size_t g = 0; g < std::size(kGroups); ++g) {
    if (g > 0) {
      if (at >= key.size() || key[at] != '-') return false;
      ++at;
    }
    for (std::size_t k = 0; k < kGroups[g]; ++k, ++at) {
      if (at >= key.size() || !std::isxdigit(static_cast<unsigned char>(key[at]))) return false;
    }
  }
  return at == key.size();
}

void AudioAdSdk::Initialize(std::string_view applicationKey) {
  SdkState& s = State();
  // The flag stays set once a key is accepted, so later calls do nothing. A refused key leaves it
  // clear, and Initialize can be called again.
  if (s.initialising) return;
  if (!IsWellFormedKey(applicationKey)) {
    // The key itself is not logged.
    Say(LogLevel::Error, "the application key is not in the 8-4-4-4-12 hexadecimal form; audio ads stay off");
    return;
  }
  s.initialising = true;
  s.initFrame = Time::frameCount;
  if (!s.jingle) s.jingle = MakeJingle(Audio::sampleRate());
  Say(LogLevel::Info, "initialising");
}

bool AudioAdSdk::IsInitialized() {
  const SdkState* s = Slot().get();
  // With initFrames at 3, a start on frame 100 is ready from frame 103. The max keeps a negative
  // setting from becoming a huge unsigned number.
  return s && s->initialising &&
         Time::frameCount >= s->initFrame + static_cast<std::uint64_t>(std::max(0, settings().initFrames));
}

void AudioAdSdk::SetLogLevel(LogLevel level) { State().level = level; }

AudioAdUnit& AudioAdSdk::CreateAdUnit(AdUnitType /*type*/) {
  SdkState& s = State();
  GameObject& go = CreateGameObject("AudioLogoAd", &sdk::Overlay::Get().widgets());
  AudioAdUnit& unit = go.AddComponent<AudioAdUnit>();
  s.units.emplace_back(&unit);
  return unit;
}

void AudioAdSdk::OnApplicationPause(bool paused) {
  if (!IsInitialized()) return;  // nothing to pause yet
  // Destroyed units stay in the list as Refs that read null, hence the test on each.
  for (const Ref<AudioAdUnit>& u : State().units) {
    if (AudioAdUnit* unit = u.get()) unit->SetPaused(paused);
  }
}

Settings& AudioAdSdk::settings() {
  static Settings s;
  return s;
}

// --- a unit ---------------------------------------------------------------------------------

void AudioAdUnit::Awake() { Build(); }

void AudioAdUnit::Build() {
  if (icon_) return;
  Image& disc = Box("Icon", transform(), At({0, 1}, {0, 1}, {0, 0}, Vector2(size_ * AudioAdSdk::kCanvasUnitsPerPoint)),
                    Color::White(), 10000.f, true);
  icon_ = disc.GetComponent<RectTransform>();
  Button& b = disc.gameObject().AddComponent<Button>();
  b.transition = ButtonTransition::Tint;
  // The listeners capture a Ref instead of this, so a click arriving after the unit is destroyed
  // finds null and does nothing.
  Ref<AudioAdUnit> self(this);
  b.onClick.AddListener([self] {
    AudioAdUnit* u = self.get();
    if (!u) return;
    ++u->clicks_;
    if (u->badge_) u->badge_->SetText("Thanks!");
    Say(LogLevel::Info, "the listener tapped the ad");
  });
  button_ = &b;
  Text& note = Label("Note", disc.transform(), Fill(), "\xE2\x99\xAA", 96.f, {0.16f, 0.18f, 0.3f, 1.f});
  note.raycastTarget = false;
  Image& pill = Box("Badge", disc.transform(), At({1, 0.5f}, {0, 0.5f}, {16, 0}, {190, 64}), {0.05f, 0.07f, 0.16f, 0.75f}, 32.f);
  badge_ = &Label("Text", pill.transform(), Fill(), "Audio ad", 34.f, Color::White());
  Button& close = PushButton("Close", disc.transform(), At({1, 1}, {0.5f, 0.5f}, {-10, -10}, {64, 64}), "\xC3\x97",
                             {0.05f, 0.07f, 0.16f, 0.9f}, Color::White(), 40.f);
  close.onClick.AddListener([self] {
    if (AudioAdUnit* u = self.get()) u->HideAd();
  });
  close.gameObject().SetActive(false);
  close_ = &close;
  disc.gameObject().SetActive(false);
  Place();
}

void AudioAdUnit::Place() {
  RectTransform* icon = icon_.get();
  if (!icon) return;
  const Placement p = PlacementOf(position_);
  const float side = size_ * AudioAdSdk::kCanvasUnitsPerPoint;
  icon->SetAnchors(p.anchor, p.anchor);
  icon->SetPivot(p.anchor);
  icon->SetSizeDelta({side, side});
  // Pivot and anchor are equal, so positive offsets move the icon inwards from its own corner or
  // edge. At the bottom right, offsets of 10 and 20 become (-10, 20) before scaling to canvas
  // units.
  icon->SetAnchoredPosition(offset_ * p.inward * AudioAdSdk::kCanvasUnitsPerPoint);
}

void AudioAdUnit::SetInteractionButton(IconPosition position, int xOffset, int yOffset, int size, Color color,
                                       bool skippable) {
  position_ = position;
  offset_ = {static_cast<float>(xOffset), static_cast<float>(yOffset)};
  size_ = static_cast<float>(std::clamp(size, 24, 200));
  if (icon_) {
    if (auto* img = icon_->GetComponent<Image>()) img->SetColor(color);
  }
  if (close_) close_->gameObject().SetActive(skippable);
  Place();
}

void AudioAdUnit::SetSoundFading(bool on, float fadeValue) {
  fading_ = on;
  // A NaN or infinity becomes 1, which leaves the game at full volume; clamp cannot bring a NaN
  // into range.
  fadeValue_ = std::isfinite(fadeValue) ? std::clamp(fadeValue, 0.f, 1.f) : 1.f;
  ApplyVoice();
}

void AudioAdUnit::SetMute(bool muted) {
  muted_ = muted;
  ApplyVoice();
}

// Works out both gains afresh from the flags, so call it after changing any of them. With a fade
// value of 0.3 the game bus stays at 0.3 while the jingle is audible and returns to 1 on mute,
// pause or finish.
void AudioAdUnit::ApplyVoice() {
  Mixer* m = Audio::mixer();
  if (!m) return;
  m->SetGain(voice_, muted_ ? 0.f : 1.f);
  // The game is lowered only while the jingle can be heard.
  const bool duck = playing_ && fading_ && !muted_ && !paused_;
  m->SetBusGain(AudioBus::Game, duck ? fadeValue_ : 1.f);
}

void AudioAdUnit::Request() {
  ++requests_;
  const double fill = std::clamp(static_cast<double>(AudioAdSdk::settings().fill), 0.0, 1.0);
  // Spreads the filled requests evenly instead of drawing at random: a request is filled when the
  // running total of requests times fill passes a whole number. At 0.5 the totals are 0.5, 1, 1.5
  // and 2, so the second and fourth succeed.
  available_ = std::floor(static_cast<double>(requests_) * fill + 1e-9) >
               std::floor(static_cast<double>(requests_ - 1) * fill + 1e-9);
  requested_ = true;
  answeredAt_ = Now();
}

bool AudioAdUnit::IsAdAvailable() {
  if (!AudioAdSdk::IsInitialized() || playing_) return false;
  // A yes is kept until ShowAd spends it, and a no is asked again only after the retry time, so
  // polling every frame does not use up requests.
  if (!requested_ || (!available_ && Now() - answeredAt_ >= kRetrySeconds)) Request();
  return available_;
}

void AudioAdUnit::ShowAd() {
  // This check may itself make the request, so callers need not ask first. It also refuses a
  // second show while one is playing.
  if (!IsAdAvailable()) {
    Say(LogLevel::Warning, "show asked for with no ad available");
    return;
  }
  const SdkState& s = State();
  playing_ = true;
  available_ = false;
  requested_ = false;
  paused_ = false;
  ++shown_;
  startedAt_ = Now();
  endsAt_ = startedAt_ + (s.jingle ? s.jingle->seconds() : 2.4);
  if (badge_) badge_->SetText("Audio ad");
  if (icon_) {
    icon_->gameObject().SetActive(true);
    icon_->SetLocalScale(Vector3(1.f));
  }
  voice_ = Audio::Play(s.jingle, {.gain = muted_ ? 0.f : 1.f, .bus = AudioBus::Overlay});
  // Must follow both playing_ and voice_, since it sets the gain of that voice and lowers the game
  // only during play.
  ApplyVoice();
  Say(LogLevel::Info, "audio logo ad shown");
}

void AudioAdUnit::HideAd() {
  if (!playing_) return;
  // The voice is stopped first because Finish clears the handle.
  if (Mixer* m = Audio::mixer()) m->Stop(voice_);
  Finish();
}

void AudioAdUnit::Finish() {
  playing_ = false;
  paused_ = false;
  voice_ = {};
  if (icon_) icon_->gameObject().SetActive(false);
  ApplyVoice();
}

void AudioAdUnit::SetPaused(bool paused) {
  if (!playing_ || paused == paused_) return;
  paused_ = paused;
  if (paused) {
    pausedAt_ = Now();
  } else {
    const double held = Now() - pausedAt_;
    // Both times move by the length of the pause. An advert running from 10 to 12.4 and held from
    // 11 to 16 then runs from 15 to 17.4, with 1 s still counted as played.
    startedAt_ += held;
    endsAt_ += held;
  }
  if (Mixer* m = Audio::mixer()) m->SetPaused(voice_, paused);
  ApplyVoice();
}

void AudioAdUnit::Update() {
  if (!playing_ || paused_) return;
  const double t = Now();
  if (t >= endsAt_ + AudioAdSdk::settings().lingerSeconds) {
    Finish();
    Say(LogLevel::Info, "audio logo ad completed");
    return;
  }
  // The scale swings between 0.92 and 1.08, twice a second.
  if (RectTransform* icon = icon_.get()) {
    // Pulses while the jingle plays, then rests until it goes.
    const float s = t < endsAt_ ? 1.f + kPulseDepth * std::sin(2.f * std::numbers::pi_v<float> * kPulseHz *
                                                                 static_cast<float>(t - startedAt_))
                                : 1.f;
    icon->SetLocalScale(Vector3(s, s, 1.f));
  }
}

void AudioAdUnit::OnDestroy() {
  // A unit destroyed during its advert would otherwise leave its voice sounding and the game bus
  // lowered.
  if (!playing_) return;
  if (Mixer* m = Audio::mixer()) {
    m->Stop(voice_);
    m->SetBusGain(AudioBus::Game, 1.f);
  }
}

}  // namespace audioad
