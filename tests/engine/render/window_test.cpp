// The window's events reach the engine as pointer input, focus, pause, resize and quit.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include "engine/core/engine.hpp"
#include "engine/render/window.hpp"
#include "tests/support/gl_driver.hpp"

using namespace engine;

namespace {

// Writes down the focus and pause callbacks in the order they arrive, so a test can compare the
// whole sequence and notice repeats.
class Listener : public Behaviour {
 public:
  std::vector<std::string> heard;
  void OnApplicationFocus(bool f) override { heard.push_back(f ? "focus" : "blur"); }
  void OnApplicationPause(bool p) override { heard.push_back(p ? "pause" : "resume"); }
};

// Runs an engine on a hidden 300 x 500 window. Tests push made-up SDL events, and the next `Step`
// lets the window system turn them into engine state. `system` and `listener` point at objects the
// engine owns, so they are valid only as long as `engine`.
struct WindowFixture : ::testing::Test {
  void SetUp() override {
    WindowOptions o;
    o.visible = false;
    o.width = 300;
    o.height = 500;
    std::string error;
    auto w = Window::Open(o, error);
    ASSERT_TRUE(w) << error;
    KeepGlDriverLoaded();
    system = &engine.AddSystem<WindowSystem>(engine, std::move(w));
    listener = &CreateGameObject("l").AddComponent<Listener>();
  }
  SDL_Event WindowEvent(Uint8 kind, int a = 0, int b = 0) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = kind;
    e.window.data1 = a;
    e.window.data2 = b;
    return e;
  }
  // SDL keeps motion and button data in different members of one union, so the type decides which
  // is filled. `which` names the source device and is how a touch copied as a mouse can be told
  // apart.
  SDL_Event Mouse(Uint32 type, int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.x = x;
      e.motion.y = y;
      e.motion.which = which;
    } else {
      e.button.x = x;
      e.button.y = y;
      e.button.button = SDL_BUTTON_LEFT;
      e.button.which = which;
    }
    return e;
  }
  SDL_Event Key(SDL_Keycode key, Uint16 mod) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    e.key.keysym.mod = mod;
    return e;
  }
  Engine engine;
  WindowSystem* system = nullptr;
  Listener* listener = nullptr;
};

TEST_F(WindowFixture, MouseIsFingerZeroInPixelsFromTheBottomLeft) {
  EXPECT_EQ(Screen::width, 300);
  EXPECT_EQ(Screen::height, 500);
  SDL_Event events[] = {
      Mouse(SDL_MOUSEMOTION, 5, 5),       // hovering is no touch
      Mouse(SDL_MOUSEBUTTONDOWN, 10, 0),  // top row
      Mouse(SDL_MOUSEMOTION, 20, 499),    // bottom row
      Mouse(SDL_MOUSEBUTTONDOWN, 1, 1, SDL_TOUCH_MOUSEID),  // a touch copied as a mouse: ignored
      Mouse(SDL_MOUSEBUTTONUP, 20, 499),
  };
  // `SDL_PushEvent` copies the event into SDL's queue, so the local array may go away. Nothing
  // reaches the engine until the step.
  for (auto& e : events) SDL_PushEvent(&e);
  engine.Step(1);
  const auto& q = engine.pointerQueue().events();
  ASSERT_EQ(q.size(), 3u);
  EXPECT_EQ(q[0].kind, PointerEvent::Kind::Down);
  EXPECT_EQ(q[0].finger, 0);
  // SDL counts rows from the top and the engine from the bottom, and a mouse position means the
  // pixel's centre: x = 10 + 0.5 and y = 500 - 0 - 0.5 = 499.5. Row 499 gives 0.5 in the same way.
  EXPECT_EQ(q[0].position, Vector2(10.5f, 499.5f));
  EXPECT_EQ(q[1].kind, PointerEvent::Kind::Move);
  EXPECT_EQ(q[1].position, Vector2(20.5f, 0.5f));
  EXPECT_EQ(q[2].kind, PointerEvent::Kind::Up);
}

TEST_F(WindowFixture, TouchFingersGetTheirOwnNumbers) {
  auto finger = [](Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
  };
  // SDL gives touch positions as fractions of the window, so x = 0.5 becomes 150 of 300, and y = 0
  // at the top becomes 500.
  SDL_Event events[] = {finger(SDL_FINGERDOWN, 77, 0.5f, 0.f), finger(SDL_FINGERDOWN, 12, 0.1f, 0.5f),
                        finger(SDL_FINGERUP, 77, 0.5f, 1.f), finger(SDL_FINGERMOTION, 12, 0.2f, 0.5f),
                        finger(SDL_FINGERDOWN, 99, 0.f, 0.f)};
  for (auto& e : events) SDL_PushEvent(&e);
  engine.Step(1);
  const auto& q = engine.pointerQueue().events();
  ASSERT_EQ(q.size(), 5u);
  // Number 0 is the mouse's, so touches start at 1. SDL's id 77 gets 1 and id 12 gets 2. When 77
  // lifts, 1 is free and goes to id 99, while 12 keeps its 2.
  EXPECT_EQ(q[0].finger, 1);
  EXPECT_EQ(q[0].position, Vector2(150, 500));
  EXPECT_EQ(q[1].finger, 2);
  EXPECT_EQ(q[2].kind, PointerEvent::Kind::Up);
  EXPECT_EQ(q[2].finger, 1);
  EXPECT_EQ(q[3].finger, 2);
  EXPECT_EQ(q[4].finger, 1) << "a lifted finger's number is free again";
}

TEST_F(WindowFixture, FocusMinimiseResizeAndClose) {
  SDL_Event press = Mouse(SDL_MOUSEBUTTONDOWN, 10, 10);
  SDL_Event events[] = {press,
                        WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST),
                        WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED),
                        WindowEvent(SDL_WINDOWEVENT_MINIMIZED),
                        WindowEvent(SDL_WINDOWEVENT_MINIMIZED),
                        WindowEvent(SDL_WINDOWEVENT_RESTORED)};
  for (auto& e : events) SDL_PushEvent(&e);
  engine.Step(1);
  // Two minimise events in a row give one "pause", so the callback follows a change of state and
  // not each event.
  EXPECT_EQ(listener->heard, (std::vector<std::string>{"blur", "focus", "pause", "resume"}));
  const auto& q = engine.pointerQueue().events();
  // The press and its cancel are all there is: regaining the focus does not bring the finger back.
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[1].kind, PointerEvent::Kind::Cancel) << "a held finger is let go when the focus goes";

  // The real window is resized as well as the event sent, so the two agree on the new size.
  SDL_SetWindowSize(system->window().sdl(), 400, 600);
  SDL_Event resized = WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 400, 600);
  SDL_PushEvent(&resized);
  engine.Step(1);
  EXPECT_EQ(Screen::width, 400);
  EXPECT_EQ(Screen::height, 600);

  EXPECT_FALSE(engine.quitRequested());
  SDL_Event close = WindowEvent(SDL_WINDOWEVENT_CLOSE);
  SDL_PushEvent(&close);
  engine.Step(1);
  EXPECT_TRUE(engine.quitRequested());
}

// The desktop's habit: Escape or Ctrl+Q quits as the close button does; other keys do nothing.
TEST_F(WindowFixture, EscapeQuits) {
  // Each half of the shortcut on its own: Q without Ctrl, and Ctrl with another key.
  SDL_Event keys[] = {Key(SDLK_q, KMOD_NONE), Key(SDLK_SPACE, KMOD_LCTRL)};
  for (auto& e : keys) SDL_PushEvent(&e);
  engine.Step(1);
  EXPECT_FALSE(engine.quitRequested());
  SDL_Event escape = Key(SDLK_ESCAPE, KMOD_NONE);
  SDL_PushEvent(&escape);
  engine.Step(1);
  EXPECT_TRUE(engine.quitRequested());
}

TEST_F(WindowFixture, CtrlQQuits) {
  // Uses the right Ctrl, while the test above held the left one with Space. This needs a fresh
  // engine, because `EscapeQuits` ends with the quit already requested.
  SDL_Event key = Key(SDLK_q, KMOD_RCTRL);
  SDL_PushEvent(&key);
  engine.Step(1);
  EXPECT_TRUE(engine.quitRequested());
}

}  // namespace
