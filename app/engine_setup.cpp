#include "app/engine_setup.hpp"

#include "engine/audio/audio_system.hpp"
#include "engine/input/input.hpp"
#include "engine/net/web_request.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/window.hpp"
#include "engine/tween/tween_system.hpp"
#include "engine/ui/ui_system.hpp"

namespace app {

DisplayChoice ChooseDisplay(const SetupOptions& options, const engine::DisplayProbe& probe) {
  if (options.display != Display::Auto) return {options.display, {}};
  if (probe.visible) return {Display::Window, {}};
  if (options.screenshots.active()) return {Display::Offscreen, {}};
  return {Display::None, "No display found (" + probe.reason + "): running headless, nothing is drawn. "
                         "Use --screenshots DIR to draw frames offscreen."};
}

DisplayChoice ChooseDisplay(const SetupOptions& options) {
  if (options.display != Display::Auto) return {options.display, {}};
  return ChooseDisplay(options, engine::ProbeDisplay());
}

OpenedDisplay OpenDisplay(const SetupOptions& options) {
  OpenedDisplay out;
  DisplayChoice choice = ChooseDisplay(options);
  out.notice = choice.notice;
  if (choice.display == Display::Window || choice.display == Display::Offscreen) {
    if (choice.display == Display::Offscreen) engine::UseOffscreenDriver();
    engine::WindowOptions wo;
    wo.width = options.windowWidth;
    wo.height = options.windowHeight;
    wo.title = options.title;
    wo.visible = choice.display == Display::Window;
    wo.vsync = options.vsync;
    std::string why;
    out.window = engine::Window::Open(wo, why);
    if (!out.window) {
      if (options.screenshots.active()) {
        out.error = "Cannot draw screenshots: " + why;
      } else {
        out.notice = "Cannot open a window (" + why + "): running headless, nothing is drawn.";
      }
      choice.display = Display::None;
    }
  }
  out.display = choice.display;
  return out;
}

StandardSystems AddStandardSystems(engine::Engine& engine, const SetupOptions& options) {
  return AddStandardSystems(engine, options, OpenDisplay(options));
}

StandardSystems AddStandardSystems(engine::Engine& engine, const SetupOptions& options, OpenedDisplay display) {
  StandardSystems out;
  out.display = display.display;
  out.notice = std::move(display.notice);
  out.error = std::move(display.error);
  std::unique_ptr<engine::Window> window = std::move(display.window);

  // 1. The window's events feed the pointer queue, focus, pause, resize and quit.
  engine::Window* win = window.get();
  if (window) out.window = &engine.AddSystem<engine::WindowSystem>(engine, std::move(window));
  // 2. Web requests: every transfer moves on without waiting; completions run here.
  engine.AddSystem<engine::WebRequestSystem>();
  // 3. Input: drains the pointer queue into per-frame state.
  engine.AddSystem<engine::InputSystem>();
  // 4. UI: layout, raycast, buttons, fills the overlay.
  engine.AddSystem<engine::UISystem>();
  // 5. Physics: the fixed step and its callbacks.
  engine.AddSystem<engine::PhysicsWorld>();
  // 6. Tweens: after Update, on scaled time.
  engine.AddSystem<engine::tween::TweenSystem>();
  // 7. Sound: mixed at the end of every frame; only a window someone watches opens a device.
  engine::AudioOptions audio;
  audio.openDevice = out.display == Display::Window;
  engine.AddSystem<engine::AudioSystem>(audio);
  // 8. Drawing, last: the 3D scene, then the overlay; screenshots.
  if (win) {
    out.renderer = &engine.AddSystem<engine::Renderer>(*win);
    if (!out.renderer->ok() && options.screenshots.active()) out.error = "Cannot draw screenshots: the renderer failed";
    out.renderer->SetScreenshots(options.screenshots);
    out.renderer->DrawOnlyCapturedFrames(out.display == Display::Offscreen);
  }
  return out;
}

}  // namespace app
