#pragma once
// The game scene as the player sees it: which screen is up, where the balls roll, the gates
// coming towards them (kind, number, where they stand around the tube), the holes, the tube's
// turn, the aim point, what still stands of the castle or the horde, and where the buttons are.
// The autoplay bot decides from this and the run report reads its phases; nothing here changes
// the game.
#include <vector>

#include "engine/core/math.hpp"
#include "engine/core/object.hpp"
#include "track/wall_state.hpp"

namespace engine {
class Button;
class Transform;
}  // namespace engine

namespace app {

enum class Phase {
  None,     // no game scene (yet), or one not started
  Start,    // the start screen: waiting for the first touch
  Rolling,  // the balls roll down the track
  Cannon,   // the goal is reached: the cannon turns, waits for the tap and fires
  Ending,   // firing is over: the ending screen and the gem flight, up to the next start screen
  Fail,     // the fail screen
};
const char* PhaseName(Phase phase);

// Angle around the tube of a world point: 0 at the floor, positive towards +X (the way a drag to
// the right turns the tube), in (-180, 180].
float TubeAngle(engine::Vector3 p);
// `a` brought into (-180, 180].
float WrapDegrees(float a);

struct GateView {
  ballgate::WallState::State kind = ballgate::WallState::State::plus;
  int number = 0;        // as its label reads
  float angle = 0;       // where its middle stands now
  float width = 0;       // its sector, degrees
};

struct GroupView {
  float z = 0;  // world depth
  std::vector<GateView> gates;  // the gates still standing
};

struct HoleView {
  float z = 0, length = 0;  // world depth of its middle, along the track
  float angle = 0, width = 0;
};

struct BallsView {
  int count = 0;         // live balls on the track
  float lead = -1e9f;    // the depth of the ball furthest along
  float tail = 1e9f;     // and of the last one
};

class GameView {
 public:
  // Finds the scene's parts through the game's singleton slots; call again after a scene load.
  void Attach();
  bool attached() const;

  Phase phase() const;

  // The tube's turn: the angle the floor point of the tube's first piece has moved to.
  float tubeTurn() const;
  // The drag it takes to turn the tube by one degree (its drag setting).
  float pixelsPerDegree() const;

  BallsView Balls() const;
  // Live balls with z in [zFrom, zTo), and the median of their angles around the tube.
  int BallsBetween(float zFrom, float zTo, float* medianAngle = nullptr) const;
  // The wall groups and holes of the placed track, ordered by depth (rebuilt at each call).
  std::vector<GroupView> Groups() const;
  std::vector<HoleView> Holes() const;

  // Cannon and aiming.
  engine::Vector3 cannonPosition() const;
  engine::Vector3 aimPoint() const;
  float aimGain() const;  // world units of aim movement per pixel of drag
  bool fireGuideShown() const;
  bool firing() const;  // the first tap fired and shots remain
  bool enemyStage() const;
  // Castle boxes still on the platform, and running enemies still alive (world positions).
  std::vector<engine::Vector3> StandingBoxes() const;
  std::vector<engine::Vector3> RunningEnemies() const;

  // Screens and buttons: the screen point at the middle of a button that is shown, at full size
  // and the topmost thing there, so a tap at it clicks it.
  bool ButtonPoint(engine::Button* button, engine::Vector2& point) const;
  engine::Button* upgradeButton() const;
  bool upgradeAffordable() const;  // the button shows its "can buy" face
  engine::Button* nextButton() const;
  engine::Button* rewardedButton() const;
  engine::Button* retryButton() const;
  int offeredMultiplier() const;  // where the ending's arrow stands
  // The button that closes a card the phone's SDKs show over the game (the review prompt's
  // "Not now"), while one is shown.
  engine::Button* sdkCloseButton() const;
  bool IsOverUI(engine::Vector2 point) const;

  // A test ad over the game: whether one is on screen, its close button while it has one, and
  // whether a rewarded video's bar has run out and shows its reward.
  bool adOnScreen() const;
  bool adIsRewardedVideo() const;
  engine::Button* adCloseButton() const;
  bool adRewardShown() const;

 private:
  std::vector<engine::Ref<engine::Transform>> balls_;
  mutable std::vector<float> angles_;  // reused: the bot asks every frame
};

}  // namespace app
