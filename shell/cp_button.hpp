#pragma once
// The cross-promotion button of the start screen: plays a promotion video drawn at random (by
// weight) from the list every time it is shown or the app regains focus, stops it when hidden or
// when the app loses focus, and opens the drawn game's store page when tapped.
#include <memory>

#include "engine/core/component.hpp"
#include "engine/media/video_player.hpp"
#include "shell/cp_video_list.hpp"

namespace Quillon {

class CPButton : public engine::Behaviour {
 public:
  // Plays the drawn clip; the player of the same object when not set in the scene.
  engine::Ref<engine::VideoPlayer> _vp;
  // The list; the resource "VideoList" when not set in the scene.
  std::shared_ptr<CPVideoList> _videoList;
  // The entry shown now.
  int _mediaIndex = 0;

  // Creation: resolves the list and the player, drops entries without a clip or store link,
  // sorts the rest heaviest first and wires the tap. Without any entry the button removes itself.
  void Awake() override;
  void OnEnable() override;   // shown: shuffleVideo()
  void OnDisable() override;  // hidden: stops the player
  void OnApplicationFocus(bool focusStatus) override;

  // Draws an entry in proportion to the weights and plays its clip from the start.
  void shuffleVideo();
  // Opens the current entry's androidUrl.
  void linkToStore();
  void stopPlayback();
};

}  // namespace Quillon
