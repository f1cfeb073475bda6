#include "track/castle_set.hpp"

#include "engine/physics/rigidbody.hpp"
#include "game/custom_event_manager.hpp"
#include "track/box_checker.hpp"

namespace ballgate {

void CastleSet::Awake() {
  TakeSlot(instance, this);
  // A stored index outside the castles would show none and count against no boxes.
  castleNum = ReadStoredInt("CastleNum", 0, 0, kCastles - 1);
}

void CastleSet::Start() {
  CastleSetting();
  if (auto* events = CustomEventManager::instance.get()) {
    events->ResetStageEvent.AddListener(this, &CastleSet::CastleResetting);
  }
}

Transform* CastleSet::Castle() const {
  if (castleNum < 0 || castleNum >= transform().childCount()) return nullptr;
  return transform().GetChild(castleNum);
}

void CastleSet::CastleSetting() {
  Transform* castle = Castle();
  castlePosTemp.clear();
  if (!castle) {
    Log::Warning("CastleSet: there is no castle " + std::to_string(castleNum));
    return;
  }
  for (Transform* box : castle->children()) castlePosTemp.push_back(box->localPosition());
  castle->gameObject().SetActive(true);
  SetBoxCount();
}

void CastleSet::SetBoxCount() {
  Transform* castle = Castle();
  if (boxChecker && castle) boxChecker->SetTargetInfo(castle->childCount());
}

void CastleSet::CastleResetting() {
  Transform* castle = Castle();
  if (!castle) return;
  if (!isCrash) {
    // The castle still stands: boxes still on the field keep their place, rotation and layer.
    for (Transform* box : castle->children()) {
      if (box->position().y <= kLostBelow) box->gameObject().SetActive(false);
    }
    return;
  }
  castle->gameObject().SetActive(false);
  const std::vector<Transform*>& boxes = castle->children();
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    GameObject& box = boxes[i]->gameObject();
    if (auto* rb = box.GetComponent<Rigidbody>()) {
      rb->SetVelocity({0, 0, 0});
      // The spin too, or the restored castle would shake itself apart when next shown.
      rb->SetAngularVelocity({0, 0, 0});
    }
    if (i < castlePosTemp.size()) boxes[i]->SetLocalPosition(castlePosTemp[i]);
    boxes[i]->SetLocalRotation(QuaternionIdentity());
    box.SetLayer(kStandingLayer);
    box.SetActive(true);
  }
  CastleUp();
  CastleSetting();
  isCrash = false;
}

void CastleSet::CastleUp() {
  castleNum = castleNum + 1 > kCastles - 1 ? 0 : castleNum + 1;
  Prefs::SetInt("CastleNum", castleNum);
  Prefs::Save();
}

}  // namespace ballgate
