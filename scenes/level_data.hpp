#pragma once
// The level content the game scene is built from: for each of the ten segment slots, ten segment
// templates (wall groups of gates, pushers, stoppers, holes, jump areas), and the ten castles of
// loose boxes. Loaded from assets/levels.json and assets/castles.json and checked at load, so a
// malformed file stops the game with one error that names the file, the entry and the field.
// Angles are degrees around the tube, 0 at the floor, positive towards +X (the way the tube turns
// when dragged to the right). Lengths are world units; z is local to the 18-unit segment.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.hpp"
#include "game/stage_manager.hpp"
#include "track/wall_state.hpp"

namespace ballgate {

struct GateData {
  WallState::State kind = WallState::State::plus;
  int number = 1;       // balls added, balls swallowed, or the factor
  int level = 0;        // multiply gates: the highest generation they copy
  float angle = 0.f;    // middle of the gate's sector
  float width = 100.f;  // the sector, in degrees
};

// Gates standing side by side around the tube at one z.
struct WallGroupData {
  float z = 9.f;
  std::vector<GateData> gates;
};

// A pusher acts on the whole cross-section; a stopper on the floor when within 80 degrees of it.
struct SpeedZoneData {
  float z = 9.f;
  float angle = 0.f;
};

// A gap in the floor: balls that roll over it drop out.
struct HoleData {
  float z = 9.f;       // middle of the gap
  float length = 2.f;  // along the track
  float angle = 0.f;
  float width = 60.f;
};

// A ramp on the floor that throws balls up and towards the middle.
struct JumpData {
  float z = 9.f;
  float angle = 0.f;
  float width = 60.f;
};

struct SegmentTemplate {
  std::string note;  // the designer's words; shows only in the data
  std::vector<WallGroupData> groups;
  std::vector<SpeedZoneData> pushers;
  std::vector<SpeedZoneData> stoppers;
  std::vector<HoleData> holes;
  std::vector<JumpData> jumps;
};

struct SlotData {
  std::vector<SegmentTemplate> templates;
};

// What a castle box looks like; every box is the same loose box to the physics.
enum class BoxRole : std::uint8_t {
  stone,       // a plain block of the wall
  battlement,  // a block with merlons, on top of a wall or tower
  roof,        // carries the roof of its part (the first box of the part's top layer)
  gate,        // the gate, on the ground at the front
};

struct CastleBoxData {
  Vector3 position{0.f};  // centre, relative to the middle of the castle platform's top
  BoxRole role = BoxRole::stone;
  bool flag = false;  // a flag stands on it (on its roof, if it carries one)
  // A roof covers its part's top: its footprint in boxes, and the footprint's middle relative to
  // this box's middle (in boxes).
  Vector2 roofSpan{1.f};
  Vector2 roofOffset{0.f};
};

struct CastleData {
  std::string name;
  Color stone{0.85f, 0.70f, 0.50f, 1.f};  // the walls
  Color roof{0.78f, 0.26f, 0.23f, 1.f};   // the roofs and flags
  std::vector<CastleBoxData> boxes;
};

struct LevelData {
  static constexpr int kSlots = 10;
  static constexpr int kTemplates = 10;
  static constexpr int kCastles = 10;
  static constexpr float kSegmentLength = static_cast<float>(StageManager::kSegmentLength);

  std::vector<SlotData> slots;
  float boxSize = 0.8f;  // edge of every castle box
  std::vector<CastleData> castles;
};

// Either the data or the one error that stopped the load.
struct LevelLoad {
  std::optional<LevelData> data;
  std::string error;
  explicit operator bool() const { return data.has_value(); }
};

// The folder of levels.json and castles.json: $BALLGATE_ASSETS_DIR, else the source tree's assets/.
std::filesystem::path DefaultAssetsDir();

// Reads and checks both files of `assetsDir`.
LevelLoad LoadLevelData(const std::filesystem::path& assetsDir);

// The checks on text already read; `fileName` starts every error. An empty result means success.
std::string ParseLevels(std::string_view text, std::string_view fileName, LevelData& out);
std::string ParseCastles(std::string_view text, std::string_view fileName, LevelData& out);

}  // namespace ballgate
