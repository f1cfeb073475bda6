/*
 * Recolours the world by writing into shared materials instead of swapping them on objects. Start
 * and each stage reset choose a set index from the stage number, and CopySet applies it to track,
 * glass and scenery. OnDisable uses the same path to restore set 0.
 */
#include "presentation/bg_color_manager.hpp"

#include "game/custom_event_manager.hpp"
#include "game/stage_manager.hpp"

namespace ballgate {
namespace {

// Copies the two colour properties; a set the scene does not provide changes nothing.
void CopyColors(const MaterialPtr& into, const std::vector<MaterialPtr>& sets, std::size_t set) {
  if (!into || set >= sets.size() || !sets[set]) return;
  into->SetColor("_Color", sets[set]->GetColor("_Color"));
  into->SetColor("_EmissionColor", sets[set]->GetColor("_EmissionColor"));
}

}  // namespace

void BGColorManager::Start() {
  TakeSlot(instance, this);
  if (auto* events = CustomEventManager::instance.get()) {
    events->ResetStageEvent.AddListener(this, &BGColorManager::SetBGColor);
  }
  SetBGColor();
}

void BGColorManager::SetBGColor() {
  // Without a stage manager the stage counts as 0, which leaves the colours alone.
  const int stage = StageManager::instance ? StageManager::instance->GetStageNum() : 0;
  if (stage <= 3) return;
  const int r = Random::Range(0, 2);
  // Stage 4 takes set 1 whatever was drawn; later stages use the draw.
  const std::size_t set = stage == 4 ? 1 : static_cast<std::size_t>(r);
  CopySet(set);
  // Each list is checked for itself, so a shorter one keeps its old colour while the others
  // change.
  if (set < bgColors.size()) {
    const Color bg(bgColors[set]);
    if (cam) cam->backgroundColor = bg;
    RenderSettings::fogColor = bg;
  }
  if (set < skyColors.size()) RenderSettings::skyTop = Color(skyColors[set]);
}

void BGColorManager::OnDisable() { CopySet(0); }

void BGColorManager::CopySet(std::size_t set) {
  CopyColors(cubeMain, cubeMats, set);
  CopyColors(glassMain, glassMats, set);
  for (const Recolour& r : scenery) CopyColors(r.main, r.sets, set);
}

}  // namespace ballgate
