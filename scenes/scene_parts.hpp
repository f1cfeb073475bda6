#pragma once
// Inside the game scene builder: the shared materials, small object helpers and the builders of
// its parts (track, ending area, presentation). Not for other folders; they use game_scene.hpp.
#include <array>
#include <string>
#include <vector>

#include "engine/audio/sound.hpp"
#include "engine/core/resources.hpp"
#include "engine/physics/collider.hpp"
#include "engine/render/font.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/particles.hpp"
#include "game/common.hpp"
#include "game/stage_manager.hpp"
#include "game/start_ball_set.hpp"
#include "presentation/game_sounds.hpp"
#include "presentation/hud_builder.hpp"
#include "scenes/game_scene.hpp"
#include "scenes/gate_label.hpp"
#include "scenes/level_data.hpp"
#include "track/wall_rotator.hpp"

namespace ballgate::scene_parts {

// The world's fixed measures (see scenes/README.md).
inline constexpr float kTubeRadius = 2.5f;
inline constexpr float kBallRadius = 0.3f;
inline constexpr float kFloorY = -kTubeRadius + kBallRadius;  // ball centres on the floor
inline constexpr float kBallScale = 5.f;       // a collider radius of 0.06 is 0.3 in the world
inline constexpr float kGateRadius = 2.f;      // a gate's transform, near the wall
inline constexpr float kLabelRadius = 1.5f;    // its label, above the balls
inline constexpr int kStartBalls = StartBallSet::kMaxCount;
inline constexpr int kRoadColliders = StageManager::kRoadColliders;
inline constexpr int kCylinderPieces = WallRotator::kCylinderPieces;
inline constexpr int kEnemies = 40;

// The follow camera in the tube: far enough behind the ball that a crowd of hundreds reads as a
// crowd (at this distance and field of view a ball is about a twentieth of a 9:16 screen's width),
// high enough that no ball rolls in front of the lens, and never through the tube's roof.
inline const Vector3 kFollowOffset{0.f, 3.2f, -14.f};
inline constexpr float kFieldOfView = 70.f;
inline constexpr float kFollowCeiling = kTubeRadius - 0.8f;
inline constexpr float kTubeLeadLength = 18.f;  // tube behind the start, where the camera waits

// Ending area, local to `endingSet` (its origin is where the tube ends).
inline constexpr float kEndingTargetZ = 4.f;   // the ending camera stands 2.5 before it
inline constexpr float kCannonZ = 7.5f;
inline constexpr float kCannonY = -1.2f;
// The castle platform: its middle, and half its width and depth. The aim point stands at its
// front edge: the window the aim is held in (x within 3) reaches the least far across there, and
// as far as the platform's edge plus a box; behind it, further. So the cannon reaches a box
// wherever it rests on the platform.
inline constexpr float kCastleZ = 19.f;
inline constexpr float kPlatformHalfWidth = 3.5f;
inline constexpr float kPlatformHalfDepth = 3.5f;
inline constexpr float kTargetZ = kCastleZ - kPlatformHalfDepth;  // the aim point's depth; the gold box
inline constexpr float kTargetY = 0.5f;
inline constexpr float kDeckY = -2.5f;         // deck and enemy arena, flush with the tube floor
inline constexpr float kCastleTopY = -1.2f;    // middle of the floating castle platform's top

struct Palette {
  MaterialPtr ball, shot, tubeMain, tubeGlass, tubeRing, deck, pit, castleStone[3], goldBox, goldLid, gem,
      enemyAlive, enemyDead, cannon, cannonDark, plusGlass, plusRim, minusGlass, minusRim, multiplyGlass,
      multiplyRim, hole, holeEdge, jump, pusher, stopper, goal, glow;
  // The ending area's world: ground and scenery, the chasm, contact shade, castle trim, the
  // cannon's carriage and the chest's bands.
  MaterialPtr ground, path, hill, leaves, trunk, rock, rockDark, water, cloud, shade, castleTrim, castleDoor, wood,
      chestBand, treasure;
  // Colour sets of the tube (cubeMain, glassMain) and background; entry 0 is the default.
  std::vector<MaterialPtr> cubeSets, glassSets;
  std::vector<Color32> bgColors;
  std::vector<Color32> skyColors;  // the sky overhead, per set
  // The scenery's sets: ground, hills, leaves (recoloured in place like the tube).
  std::vector<MaterialPtr> groundSets, hillSets, leafSets;
  std::vector<MaterialPtr> all;  // every material above
};
// Any thread.
Palette MakePalette();

// What the scene needs that takes no engine object, made on the loading thread.
struct GameSceneAssets {
  std::shared_ptr<const LevelData> level;
  std::string error;  // a malformed data file: nothing else is made
  std::vector<engine::ResourceRead> settings;
  Palette palette;
  HudSprites sprites;
  engine::DefaultFonts fonts;
  std::array<engine::SoundPtr, kSfxCount> sounds{};
  engine::SoundPtr audioAdJingle;  // the audio-ad SDK's, made here too
  int soundsRate = 0;  // 0: no mixer to hear them
};
// Reads `level` from `assetsDir` unless given. Any thread; touches nothing shared.
GameSceneAssets PrepareGameScene(std::shared_ptr<const LevelData> level, const std::filesystem::path& assetsDir,
                                 const std::filesystem::path& resourceRoot, int sampleRate);

MaterialPtr MakeMaterial(const char* name, Color color, Color emission = Color::Black());
GameObject& Node(const std::string& name, Transform* parent, Vector3 localPos = Vector3(0.f));
GameObject& MeshNode(const std::string& name, Transform* parent, MeshKind kind, MaterialPtr mat, Vector3 localPos,
                     Vector3 localScale = Vector3(1.f));
GameObject& PieceNode(const std::string& name, Transform* parent, MaterialPtr mat, CylinderPiece piece,
                      Vector3 localPos = Vector3(0.f));
BoxCollider& AddBox(GameObject& go, Vector3 center, Vector3 size, bool trigger);
// A box with its look and a solid collider of the same size.
GameObject& SolidBlock(const std::string& name, Transform* parent, const MaterialPtr& mat, Vector3 center, Vector3 size);
// Soft shade on the ground under something, `diameter` across, made with the palette's shade.
GameObject& ContactShade(Transform& parent, Vector3 localPos, float diameter, const Palette& p);
TexturePtr MakeShadeTexture();

// A particle effect: a burst of `count` when shown (and hidden when done), or with `rate` a
// looping emitter of at most `count`. Configure it on a hidden object.
struct EffectLook {
  int count = 20;
  float rate = 0.f;
  float speed = 3.f, cone = 180.f, radius = 0.f, lifetime = 0.6f, size = 0.25f, endSize = 0.f, gravity = 0.f;
  Color start = Color::White();
  Color end{1.f, 1.f, 1.f, 0.f};
};
ParticleSystem& AddEffect(GameObject& go, const EffectLook& look);
// Position and rotation of a point at `radius` from the axis at `angle` (0 at the floor, positive
// towards +X), its local +Y pointing at the axis.
Vector3 RingPoint(float angle, float radius);
Quaternion RingRotation(float angle);
// Width of a sector's chord at `radius`.
float Chord(float degrees, float radius);

// A ball on layer 9 with its growing collider, body and look; `start` makes a kinematic starting ball.
GameObject& MakeBall(const std::string& name, Transform* parent, const Palette& p, bool start);

// The parts, built in the scene's start order (see game_scene.cpp).
// Fills the track's handles of `out` and returns the road colliders, for the stage manager.
std::vector<Ref<BoxCollider>> BuildTrack(const LevelData& level, const Palette& p, GameScene& out);
void BuildSegment(const SegmentTemplate& t, Transform& parent, const Palette& p, GateLabelLayout& labels);
void BuildEnding(const LevelData& level, const Palette& p, GameScene& out);
// Parts of the ending area (ending_scenery.cpp, castle_builder.cpp), each a separate step.
void BuildScenery(const Palette& p, Transform& ending);
void BuildChasm(const Palette& p, Transform& variant);
void BuildEnemyGround(const Palette& p, Transform& variant);
void BuildCastleVariant(const LevelData& level, const Palette& p, Transform& ending, GameScene& out);
// The ads manager, the interval gate (30 s), the purchase manager, the loading cover and, when
// asked for, the ad test panel.
void BuildMonetization(const GameSceneOptions& options, GameScene& out);

}  // namespace ballgate::scene_parts
