#pragma once
// Colour sets from the fifth stage (stage number 4) on: the shared track materials, the camera
// background and the fog, and with them the sky and the scenery of the ending area. Disabling it puts the shared materials back to set 0, so every launch
// starts from the default colours.
#include <vector>

#include "engine/render/camera.hpp"
#include "engine/render/material.hpp"
#include "game/common.hpp"

namespace ballgate {

class BGColorManager : public Behaviour {
 public:
  static inline Ref<BGColorManager> instance;

  MaterialPtr cubeMain;                // the track cubes' shared material, recoloured in place
  std::vector<MaterialPtr> cubeMats;   // colour sets for it; entry 0 is the default
  MaterialPtr glassMain;               // the shared glass material, recoloured in place
  std::vector<MaterialPtr> glassMats;  // colour sets for it; entry 0 is the default
  Ref<Camera> cam;
  std::vector<Color32> bgColors;  // background and fog per set
  // The world around the track follows the same sets: the sky overhead, and shared materials of
  // the ending area's ground and scenery, each recoloured in place from its own sets.
  std::vector<Color32> skyColors;
  struct Recolour {
    MaterialPtr main;
    std::vector<MaterialPtr> sets;  // entry 0 is the default
  };
  std::vector<Recolour> scenery;

  void Start() override;
  void OnDisable() override;

  // Applies the colour set of the current stage (stages 0 to 3 keep what they have).
  void SetBGColor();

 private:
  void CopySet(std::size_t set);
};

}  // namespace ballgate
