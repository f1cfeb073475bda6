#pragma once
// Input injection for tests and the autoplay bot. Each call pushes one event into the current
// engine's pointer queue, the queue SDL fills, so injected input takes the same path as a
// player's and is read by the input system at the start of the next frame.
#include "engine/core/math.hpp"

namespace engine::input {

void Press(Vector2 position, int finger = 0);
void Move(Vector2 position, int finger = 0);
void Release(Vector2 position, int finger = 0);
void Cancel(int finger = 0);
// Press and release at one point within the next frame.
void Tap(Vector2 position, int finger = 0);

}  // namespace engine::input
