#pragma once
// The engine systems every run needs, in frame order, and the choice between a window, an
// offscreen window (screenshots without a display) and a headless run.
#include <memory>
#include <string>

#include "engine/core/engine.hpp"
#include "engine/render/screenshot.hpp"
#include "engine/render/window.hpp"

namespace engine {
class Renderer;
struct DisplayProbe;
}  // namespace engine

namespace app {

enum class Display {
  Auto,       // look for a display: a window, offscreen for screenshots, or headless
  Window,     // a visible window
  Offscreen,  // a hidden window through SDL's offscreen driver (Mesa), for screenshots
  None,       // headless: no window, no OpenGL, no renderer
};

struct SetupOptions {
  Display display = Display::Auto;
  int windowWidth = 540;
  int windowHeight = 960;
  bool vsync = true;
  std::string title = "Ballgate";
  engine::ScreenshotPlan screenshots;
};

struct DisplayChoice {
  Display display = Display::None;
  std::string notice;  // told to the player when the run cannot be what was asked for
};
// Resolves Auto from what the machine has: a visible window when there is a display; without one,
// offscreen when screenshots are asked for and headless otherwise.
DisplayChoice ChooseDisplay(const SetupOptions& options, const engine::DisplayProbe& probe);
// The same with a look at this machine's display.
DisplayChoice ChooseDisplay(const SetupOptions& options);

// The window, opened before the engine exists so that the run's clock and whether the bot plays
// follow what the machine gave, not what was hoped for.
struct OpenedDisplay {
  Display display = Display::None;         // what the run got
  std::unique_ptr<engine::Window> window;  // for Window and Offscreen
  std::string notice;                      // told to the player when the run cannot be what was asked for
  std::string error;                       // screenshots were asked for and cannot be drawn
};
// Resolves Auto and opens the window. Falls back to headless (with a notice) when no window can be
// opened, unless screenshots were asked for (then `error` says why none can be drawn).
OpenedDisplay OpenDisplay(const SetupOptions& options);

struct StandardSystems {
  engine::WindowSystem* window = nullptr;
  engine::Renderer* renderer = nullptr;
  Display display = Display::None;  // what the run got
  std::string notice;               // a window was wanted but could not be opened
  std::string error;                // screenshots were asked for and cannot be drawn
};

// Adds the window system first and the renderer last, with the other systems between them in
// frame order.
StandardSystems AddStandardSystems(engine::Engine& engine, const SetupOptions& options, OpenedDisplay display);
// The same, opening the display first.
StandardSystems AddStandardSystems(engine::Engine& engine, const SetupOptions& options);

}  // namespace app
