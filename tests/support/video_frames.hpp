#pragma once
// Frames stepped with a video player's decoder waited for between them (never inside them), so on
// the virtual clock each frame shows exactly the picture its clock says.
#include <gtest/gtest.h>

#include "engine/core/engine.hpp"
#include "engine/media/video_player.hpp"

inline void StepDecoded(engine::Engine& engine, const engine::VideoPlayer& player, int frames = 1) {
  for (int i = 0; i < frames; ++i) {
    EXPECT_TRUE(player.WaitForNextFrame()) << "the decoder fell more than 2 s behind";
    engine.Step(1);
  }
}
