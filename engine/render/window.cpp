/*
 * Opens an SDL window with an OpenGL 3.3 core context and turns SDL's event queue into engine
 * input and state. ProbeDisplay can run first, since it starts and stops SDL video itself. A
 * Window holds one reference on the video subsystem from Open until its destructor. WindowSystem
 * owns that window, drains the events on each platform pass and scales positions by the Screen
 * size, which it refreshes at construction and on resize.
 */
#include "engine/render/window.hpp"

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <cstdlib>

#include "engine/core/application.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/platform.hpp"

namespace engine {

// --- display ---------------------------------------------------------------------------------

DisplayProbe ProbeDisplay() {
  DisplayProbe probe;
  // SDL_GetHint also reads the environment variable of that name, so a driver picked there or
  // through UseOffscreenDriver skips the early exit below.
  const char* requested = SDL_GetHint(SDL_HINT_VIDEODRIVER);
#if defined(__linux__)
  // Without these SDL tries every driver (printing errors) and ends on the offscreen one.
  if (!requested && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    probe.reason = "neither DISPLAY nor WAYLAND_DISPLAY is set";
    return probe;
  }
#endif
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    probe.reason = SDL_GetError();
    return probe;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  // Copied into a string before video shuts down; SDL gives null when no driver is running.
  probe.driver = driver ? driver : "";
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  // The offscreen and dummy drivers start without error, so a successful start alone does not
  // prove a display.
  probe.visible = !probe.driver.empty() && probe.driver != "offscreen" && probe.driver != "dummy";
  if (!probe.visible) probe.reason = "SDL has only its " + (probe.driver.empty() ? std::string("(none)") : probe.driver) + " video driver";
  return probe;
}

// SDL reads this hint while video starts, so a video subsystem that is already running keeps its
// driver.
void UseOffscreenDriver() { SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen"); }

// --- window ----------------------------------------------------------------------------------

std::unique_ptr<Window> Window::Open(const WindowOptions& options, std::string& error) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("cannot start SDL video: ") + SDL_GetError();
    return nullptr;
  }
  // Made only after video has started, because the destructor calls SDL_QuitSubSystem whatever the
  // state of its pointers. The failure returns further down rely on that to clean up.
  auto w = std::make_unique<Window>(Key{});
  // A requested side of 0 or less becomes 16.
  const int width = Clamp(options.width, 16, 16384);
  const int height = Clamp(options.height, 16, 16384);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                 (options.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
  // With msaaSamples 4, a refusal leads to a second pass with 0; with msaaSamples 0 the loop stops
  // after one pass.
  for (int samples : {options.msaaSamples, 0}) {
    // The attributes are global to SDL and shape the window being created, so each pass sets them
    // before SDL_CreateWindow.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 0 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples > 0 ? samples : 0);
    w->window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                  height, flags);
    if (w->window_) {
      w->context_ = SDL_GL_CreateContext(w->window_);
      if (w->context_) break;
      // The sample count was chosen with this window, so the next pass needs a new one. The
      // pointer is nulled to keep the destructor from destroying it twice.
      SDL_DestroyWindow(w->window_);
      w->window_ = nullptr;
    }
    if (samples == 0) break;
  }
  if (!w->window_ || !w->context_) {
    error = std::string("cannot open a window with OpenGL 3.3: ") + SDL_GetError();
    return nullptr;  // the destructor closes SDL video again
  }
  SDL_GL_MakeCurrent(w->window_, w->context_);
  // The query needs the context to be current. epoxy returns ten times the major version plus the
  // minor, so 3.3 reads as 33.
  if (epoxy_gl_version() < 33) {
    error = "the OpenGL driver offers version " + std::to_string(epoxy_gl_version()) + ", 3.3 is needed";
    return nullptr;
  }
  // The swap interval belongs to the current context, hence its place after SDL_GL_MakeCurrent.
  SDL_GL_SetSwapInterval(options.vsync ? 1 : 0);
  return w;
}

// The context goes before its window and video goes last. Either pointer may be null after a
// failed Open.
Window::~Window() {
  if (context_) SDL_GL_DeleteContext(context_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

glm::ivec2 Window::drawableSize() const {
  glm::ivec2 s(0);
  SDL_GL_GetDrawableSize(window_, &s.x, &s.y);
  return s;
}
glm::ivec2 Window::size() const {
  glm::ivec2 s(0);
  SDL_GetWindowSize(window_, &s.x, &s.y);
  return s;
}
bool Window::minimized() const { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) != 0; }
void Window::Swap() { SDL_GL_SwapWindow(window_); }

// --- events ----------------------------------------------------------------------------------

WindowSystem::WindowSystem(Engine& engine, std::unique_ptr<Window> window)
    : engine_(engine), window_(std::move(window)) {
  UpdateScreenSize();
  Application::SetUrlOpener([](const std::string& url) {
    if (SDL_OpenURL(url.c_str()) != 0) Log::Warning("Cannot open " + url + ": " + SDL_GetError());
  });
}

WindowSystem::~WindowSystem() { Application::SetUrlOpener(nullptr); }

void WindowSystem::UpdateScreenSize() {
  // A surface reported as 0 pixels counts as 1, so Screen is not given a zero size.
  Screen::width = std::max(1, window_->drawableSize().x);
  Screen::height = std::max(1, window_->drawableSize().y);
}

void WindowSystem::OnPlatformEvents() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) HandleEvent(e);
}

// Only queues the event. The position must already be in drawing pixels with the origin at the
// bottom left; Cancel passes 0, 0.
void WindowSystem::Pointer(PointerEvent::Kind kind, int finger, float x, float y) {
  PointerEvent p;
  p.kind = kind;
  p.finger = finger;
  p.position = {x, y};
  engine_.pointerQueue().Push(p);
}

void WindowSystem::CancelPointers() {
  // Losing the focus mid-drag must not leave a finger held forever.
  if (mouseDown_) Pointer(PointerEvent::Kind::Cancel, 0, 0, 0);
  // Clearing the flags also makes HandleEvent drop the rest of the cancelled drag, its motion and
  // its release, until a new press.
  mouseDown_ = false;
  for (int i = 1; i < kFingers; ++i) {
    if (fingerUsed_[static_cast<std::size_t>(i)]) Pointer(PointerEvent::Kind::Cancel, i, 0, 0);
    fingerUsed_[static_cast<std::size_t>(i)] = false;
  }
}

void WindowSystem::HandleEvent(const SDL_Event& e) {
  using Kind = PointerEvent::Kind;
  // Window points to drawing pixels, origin bottom left, at the pixel's centre.
  const glm::ivec2 points = glm::max(window_->size(), glm::ivec2(1));
  // A 540 point wide window with a 1080 pixel surface gives sx 2.
  const float sx = static_cast<float>(Screen::width) / static_cast<float>(points.x);
  const float sy = static_cast<float>(Screen::height) / static_cast<float>(points.y);
  // Window y runs downwards, so it is flipped: with Screen::height 960 and sy 1, y 0 becomes 959.5
  // and y 959 becomes 0.5.
  auto mouse = [&](Kind kind, int x, int y) {
    Pointer(kind, 0, (static_cast<float>(x) + 0.5f) * sx,
            static_cast<float>(Screen::height) - (static_cast<float>(y) + 0.5f) * sy);
  };
  switch (e.type) {
    case SDL_QUIT:
      engine_.RequestQuit();
      break;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: engine_.RequestQuit(); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: engine_.SendApplicationFocus(true); break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          // The cancels are queued first, so they are already waiting when the engine passes on
          // the focus loss.
          CancelPointers();
          engine_.SendApplicationFocus(false);
          break;
        case SDL_WINDOWEVENT_MINIMIZED:
          // minimized_ pairs the pause calls of window events: a repeated MINIMIZED pauses once,
          // and a SHOWN without a minimise before it resumes nothing.
          if (!minimized_) {
            minimized_ = true;
            engine_.SendApplicationPause(true);
          }
          break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_SHOWN:
          if (minimized_) {
            minimized_ = false;
            engine_.SendApplicationPause(false);
          }
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED: UpdateScreenSize(); break;
        default: break;
      }
      break;
    case SDL_KEYDOWN:
      // The desktop's habit: Escape or Ctrl+Q quits as the close button does.
      if (e.key.keysym.sym == SDLK_ESCAPE || (e.key.keysym.sym == SDLK_q && (e.key.keysym.mod & KMOD_CTRL) != 0)) {
        engine_.RequestQuit();
      }
      break;
    case SDL_APP_WILLENTERBACKGROUND: engine_.SendApplicationPause(true); break;
    case SDL_APP_DIDENTERFOREGROUND: engine_.SendApplicationPause(false); break;
    case SDL_MOUSEBUTTONDOWN:
      // Touches also arrive as mouse events; they are taken from the finger events instead.
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
      mouseDown_ = true;
      mouse(Kind::Down, e.button.x, e.button.y);
      break;
    case SDL_MOUSEBUTTONUP:
      // A release whose press was not taken here, or was cancelled since, is dropped.
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || !mouseDown_) break;
      mouseDown_ = false;
      mouse(Kind::Up, e.button.x, e.button.y);
      break;
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID || !mouseDown_) break;
      mouse(Kind::Move, e.motion.x, e.motion.y);
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      int slot = -1;
      // SDL's finger ids are arbitrary 64-bit values, so each touch is mapped to a slot from 1 to
      // 9, which it keeps until it lifts or is cancelled.
      for (int i = 1; i < kFingers; ++i) {
        auto k = static_cast<std::size_t>(i);
        if (fingerUsed_[k] && fingerIds_[k] == e.tfinger.fingerId) slot = i;
      }
      // Only a press claims a slot, the lowest free one. A finger cancelled by a focus loss
      // therefore stays ignored until it touches again.
      if (slot < 0 && e.type == SDL_FINGERDOWN) {
        for (int i = 1; i < kFingers && slot < 0; ++i) {
          auto k = static_cast<std::size_t>(i);
          if (!fingerUsed_[k]) {
            slot = i;
            fingerUsed_[k] = true;
            fingerIds_[k] = e.tfinger.fingerId;
          }
        }
      }
      if (slot < 0) break;  // an unknown finger, or more fingers than slots
      Kind kind = e.type == SDL_FINGERDOWN ? Kind::Down : e.type == SDL_FINGERUP ? Kind::Up : Kind::Move;
      if (kind == Kind::Up) fingerUsed_[static_cast<std::size_t>(slot)] = false;
      // Finger positions are fractions of the window with y downwards: 0.25 on a Screen 960 high
      // gives 720.
      Pointer(kind, slot, e.tfinger.x * static_cast<float>(Screen::width),
              (1.f - e.tfinger.y) * static_cast<float>(Screen::height));
      break;
    }
    default: break;
  }
}

}  // namespace engine
