#pragma once
#include <memory>
#include <string>

#include "engine/render/window.hpp"

// Mesa's OpenGL driver keeps a few allocations for the life of the process and frees them in no
// exit path, so the sanitizer build's leak check would blame them on our tests. Once a context
// exists, this keeps the driver loaded until exit (so its frames keep their names) and the leak
// check leaves out exactly the driver's own allocations (see gl_driver.cpp).
void KeepGlDriverLoaded();

// A hidden window without vsync (the game's portrait size unless told) for a test suite to draw into (the driver kept loaded, as above).
// Null with `error` set when no window can be made.
std::unique_ptr<engine::Window> OpenHiddenWindow(std::string& error, int width = 540, int height = 960);
