#pragma once
// The autoplay bot: plays the game scene as a person would, only through injected pointer input
// (engine/input/inject.hpp, the queue SDL fills). After every frame it looks at the scene through
// a GameView and queues the input for the next frame:
//   - start screen: buys a starting-ball upgrade it can afford, then touches the track;
//   - rolling: drags sideways so that the best gate of each coming group turns into the balls'
//     path (multiply when many balls, plus when few, a gap rather than a minus), keeping a
//     multiply gate under the stream while balls are still passing it and holes out of the way;
//   - cannon: taps to fire once the guide asks for it, then drags the aim point onto what still
//     stands (the castle's boxes, or the nearest runner, led by the shot's flight time);
//   - ending: takes the rewarded offer when the arrow stands on x5, and presses continue;
//   - fail: presses retry (the run decides when to give up instead), and remembers which way led to
//     the balls being lost, so the next attempt at the stage goes another way there; a retry also
//     values gains by a whim of its own (from the run's seed), so no two attempts play alike;
//   - a card the phone's SDKs show over the game (the review prompt): "Not now", before anything;
//   - a test ad on screen: waits for its close button and taps it, and watches a rewarded video
//     to its reward first.
// The bot runs between frames, so nothing it does counts towards a frame's work or allocations.
#include <cstdint>
#include <vector>

#include "app/game_view.hpp"
#include "engine/core/math.hpp"

namespace app {

class Bot {
 public:
  // `seed` seeds the whims of retries: a seeded run repeats exactly.
  explicit Bot(GameView& view, std::uint64_t seed = 0) : view_(view), seed_(seed) {}

  // Looks at the scene (after a frame) and queues the input for the next frame.
  void Act();
  bool buyUpgrades = true;

 private:
  // One finger on the screen: strokes that re-grip near the edges.
  struct Finger {
    bool down = false;
    engine::Vector2 pos{0.f};
    int idle = 0;  // frames without movement while down
  };
  void Press(engine::Vector2 p);
  void Release();
  void Tap(engine::Vector2 p);
  // Moves the held finger by `delta` this frame, pressing or re-gripping as needed; false when
  // this frame went to a (re)press.
  bool Drag(engine::Vector2 delta);
  // A point on the track that is not on a UI element, near `preferred`.
  engine::Vector2 TrackPoint(engine::Vector2 preferred) const;

  void OnPhase(Phase phase);
  void StartScreen();
  void Roll();
  void Cannon();
  void Ending();
  void Failed();
  void WatchAd();

  // Turning: how far the tube should still turn (degrees) for the coming part of the track, for
  // the balls as they are this frame.
  float ChooseTurn(const BallsView& balls, const std::vector<GroupView>& groups);

  // Learning from a failed attempt. The lead ball passed the wall group at depth `z` with the
  // stream in the sector `tubeAngle` +- `halfWidth` of the tube (its own angles, whatever its
  // turn), `balls` live then.
  struct Passage {
    float z, tubeAngle, halfWidth;
    int balls;
  };
  // That way through the group at `z` kept this share of what the bot counted on.
  struct Lesson {
    float z, tubeAngle, halfWidth, kept;
  };
  void Pass(const BallsView& balls, const std::vector<GroupView>& groups);
  void Learn();
  void NewAttempt(bool sameStage);
  // What earlier attempts say of the stream through the tube sector at `tubeAngle` at the groups
  // from depth `fromZ` to `toZ`: the share of the balls it keeps there (1 when they know nothing).
  float Remembered(float fromZ, float toZ, float tubeAngle) const;
  // The retry's whim: what it makes of a gain at the group at `z` through the tube sector at
  // `tubeAngle` (a factor near 1).
  float Whim(float z, float tubeAngle) const;
  // Aiming: where the aim point should go.
  bool ChooseAim(engine::Vector3& aim);

  GameView& view_;
  Finger finger_;
  Phase phase_ = Phase::None;
  int phaseFrames_ = 0;
  int cooldown_ = 0;  // frames before the next button press
  int adFrames_ = 0;  // frames the ad on screen has been looked at

  // The tube: observed turn (unwrapped) and the turn asked for by drags not yet seen.
  float lastTurnRaw_ = 0.f, turn_ = 0.f, asked_ = 0.f;
  float chosenTurn_ = 0.f;  // absolute turn of the last choice, for hysteresis
  bool hasChoice_ = false;
  float lastLead_ = 0.f, speed_ = 5.f;

  // The aim point: where it was when the drags began, and how far the drags asked it to go.
  engine::Vector3 aimSync_{0.f}, aimAsked_{0.f};
  engine::Vector3 aimTarget_{0.f};
  bool hasAimTarget_ = false;
  // The target box where it last moved, since when, and the boxes given up on this firing.
  engine::Vector3 targetRest_{0.f};
  double targetSince_ = 0;
  std::vector<engine::Vector3> passedOver_;
  bool tapped_ = false, triedRewarded_ = false;

  // This stage: the attempt (0 the first), what this attempt passed, what earlier ones taught, and
  // the retry's whim: a preference for some gains over others.
  std::uint64_t seed_;
  int stagesBegun_ = 0, attempt_ = 0;
  std::vector<Passage> passages_;
  std::vector<Lesson> lessons_;
  std::uint64_t whimSeed_ = 0;
  float whimAmount_ = 0.f;
};

}  // namespace app
