#pragma once
// Stand-in for the audio-ad SDK: audio logo ads, a short sponsor jingle played over the game with
// a round interaction button that pulses while it plays.
//
// On the desktop the SDK initialises a few frames after `Initialize` with a well-formed
// application key (8-4-4-4-12 hexadecimal digits); a malformed key leaves it uninitialised, with
// an error. An ad unit is drawn on the SDK overlay (sdk/overlay.hpp): its button stands at one of
// nine screen positions, moved by the offsets (right and down, in the SDK's points: 2.5 canvas
// units each), and is as wide as `size` points. An ad is available when the SDK is initialised,
// the unit is idle and the fill setting found one: with fill f, the n-th request finds one when
// floor(n·f) grows, so 1 always does, 0 never, 0.5 every other time; a "none" answer holds for a
// second before the next request. A shown ad plays its jingle on
// the mixer's overlay bus; with sound fading on, the game's own sounds are lowered to the fade
// value meanwhile. Muting keeps the ad playing in silence (and lifts the fading). The
// application-pause notification pauses and resumes the jingle; before initialisation it has no
// target and is ignored. The stand-in's log lines start with "[audio ad]".
#include <cstdint>
#include <string_view>

#include "engine/audio/mixer.hpp"
#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/rect_transform.hpp"

namespace audioad {

enum class LogLevel : std::uint8_t { None, Error, Warning, Info, Debug };
enum class AdUnitType : std::uint8_t { AudioLogoAd };
enum class IconPosition : std::uint8_t {
  TopLeft, TopCenter, TopRight, CenterLeft, Centered, CenterRight, BottomLeft, BottomCenter, BottomRight,
};

// The desktop stand-in's own knobs.
struct Settings {
  float fill = 1.f;             // share of ad requests that find an ad, 0..1
  float lingerSeconds = 0.6f;   // the button stays this long after the jingle ends
  int initFrames = 3;           // initialisation completes after this many frames
};

class AudioAdUnit;

// The SDK's class-wide operations, for the running engine.
class AudioAdSdk {
 public:
  static constexpr float kCanvasUnitsPerPoint = 2.5f;

  static void Initialize(std::string_view applicationKey);
  static bool IsInitialized();
  static void SetLogLevel(LogLevel level);
  // A new unit, idle and hidden, on the SDK overlay.
  static AudioAdUnit& CreateAdUnit(AdUnitType type);
  static void OnApplicationPause(bool paused);
  static Settings& settings();
  // Whether `key` has the 8-4-4-4-12 hexadecimal form.
  static bool IsWellFormedKey(std::string_view key);
  // The sponsor jingle takes some milliseconds to make: a background load makes it on its loading
  // thread (any thread) and hands it over before Initialize, which then makes none. A jingle of
  // another rate than the mixer's is not taken.
  static engine::SoundPtr MakeJingle(int sampleRate);
  static void UseJingle(engine::SoundPtr jingle);
};

class AudioAdUnit : public engine::Behaviour {
 public:
  void SetInteractionButton(IconPosition position, int xOffset, int yOffset, int size, engine::Color color,
                            bool skippable);
  void SetSoundFading(bool on, float fadeValue);
  void SetMute(bool muted);
  bool IsAdAvailable();
  void ShowAd();
  void HideAd();

  bool isPlaying() const { return playing_; }
  bool isMuted() const { return muted_; }
  bool isPaused() const { return paused_; }
  // The interaction button (hidden while no ad plays).
  engine::Button* button() const { return button_.get(); }
  int shown() const { return shown_; }
  int clicks() const { return clicks_; }

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  friend class AudioAdSdk;
  void Build();
  void Place();
  void Finish();
  void ApplyVoice();
  void Request();
  void SetPaused(bool paused);

  engine::Ref<engine::RectTransform> icon_;
  engine::Ref<engine::Button> button_;
  engine::Ref<engine::Text> badge_;
  engine::Ref<engine::Button> close_;
  IconPosition position_ = IconPosition::TopLeft;
  engine::Vector2 offset_{0.f};
  float size_ = 64.f;
  bool fading_ = false;
  float fadeValue_ = 1.f;
  bool muted_ = false, paused_ = false, playing_ = false;
  bool available_ = false, requested_ = false;
  double startedAt_ = 0, endsAt_ = 0, pausedAt_ = 0;
  double answeredAt_ = 0;  // of the last request
  engine::VoiceHandle voice_;
  std::int64_t requests_ = 0;
  int shown_ = 0, clicks_ = 0;
};

}  // namespace audioad
