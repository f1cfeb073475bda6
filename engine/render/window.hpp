#pragma once
// The SDL window with its OpenGL 3.3 core context, and the system that turns the window's events
// into engine input, focus, pause, resize and quit.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/math.hpp"
#include "engine/core/platform.hpp"
#include "engine/core/system.hpp"

struct SDL_Window;
union SDL_Event;

namespace engine {

class Engine;

struct WindowOptions {
  int width = 540;
  int height = 960;
  std::string title = "Ballgate";
  bool visible = true;  // false: a hidden window (screenshots, tests)
  bool vsync = true;
  int msaaSamples = 4;  // falls back to none when the driver refuses
};

// Whether a window can be shown on this machine.
struct DisplayProbe {
  bool visible = false;  // a real display (not SDL's offscreen or dummy driver)
  std::string driver;    // the video driver SDL chose, empty when none
  std::string reason;    // why there is no display
};
// Looks for a display without opening a window. SDL_VIDEODRIVER set by the user is respected.
DisplayProbe ProbeDisplay();
// Makes SDL draw without a display (Mesa through the offscreen driver) for the next Open.
void UseOffscreenDriver();

class Window {
  struct Key {};  // only Open makes windows

 public:
  explicit Window(Key) {}
  // Null, with the reason in `error`, when no window or no OpenGL 3.3 context can be made.
  static std::unique_ptr<Window> Open(const WindowOptions& options, std::string& error);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  SDL_Window* sdl() const { return window_; }
  // Pixels of the drawing surface (more than the window's size on high-density screens).
  glm::ivec2 drawableSize() const;
  // In the window system's units, those of its mouse events.
  glm::ivec2 size() const;
  bool minimized() const;
  void Swap();

 private:
  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
};

// Platform events of the window: the mouse is finger 0, touches are fingers 1 and up, in window
// pixels with the origin at the bottom left. Focus and minimising raise the engine's focus and
// pause events, closing the window quits, resizing updates Screen. Also installs the URL opener.
class WindowSystem : public System {
 public:
  WindowSystem(Engine& engine, std::unique_ptr<Window> window);
  ~WindowSystem() override;

  Window& window() { return *window_; }
  void OnPlatformEvents() override;
  // One event, as OnPlatformEvents hands it on (also for tests).
  void HandleEvent(const SDL_Event& event);

 private:
  void Pointer(PointerEvent::Kind kind, int finger, float x, float y);
  void CancelPointers();
  void UpdateScreenSize();
  Engine& engine_;
  std::unique_ptr<Window> window_;
  bool mouseDown_ = false;
  bool minimized_ = false;
  static constexpr int kFingers = 10;
  std::array<std::int64_t, kFingers> fingerIds_{};  // SDL finger id per slot (slot 0: the mouse)
  std::array<bool, kFingers> fingerUsed_{};
};

}  // namespace engine
