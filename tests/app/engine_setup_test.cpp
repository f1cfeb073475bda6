// Choosing between a window, offscreen drawing and a headless run, and the systems each one gets.
#include <gtest/gtest.h>

#include "app/engine_setup.hpp"
#include "engine/audio/audio_system.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/window.hpp"
#include "tests/support/gl_driver.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

TEST(EngineSetupTest, DisplayChoiceFollowsTheMachine) {
  // The probes are made by hand, so the outcome does not depend on whether the machine running the
  // test has a display.
  const engine::DisplayProbe display{true, "x11", ""};
  const engine::DisplayProbe none{false, "", "neither DISPLAY nor WAYLAND_DISPLAY is set"};
  app::SetupOptions plain, shots;
  shots.screenshots = {"out", 1.0, {}};
  // The cases refer to the options and probes above instead of copying them; those locals outlive
  // the table.
  struct Case {
    const app::SetupOptions& options;
    const engine::DisplayProbe& probe;
    app::Display expected;
    bool notice;
  };
  const Case cases[] = {
      {plain, display, app::Display::Window, false},
      {shots, display, app::Display::Window, false},  // shots of the window the player sees
      {shots, none, app::Display::Offscreen, false},
      {plain, none, app::Display::None, true},        // says so, and runs headless
  };
  for (const auto& c : cases) {
    app::DisplayChoice choice = app::ChooseDisplay(c.options, c.probe);
    EXPECT_EQ(choice.display, c.expected);
    EXPECT_EQ(!choice.notice.empty(), c.notice) << choice.notice;
    // The notice has to carry the probe's own reason, so the user learns why no window opened.
    if (c.notice) {
      EXPECT_NE(choice.notice.find(c.probe.reason), std::string::npos);
    }
  }
  // A display asked for by name wins over the probe, even one that found a screen.
  app::SetupOptions forced;
  forced.display = app::Display::None;
  EXPECT_EQ(app::ChooseDisplay(forced, display).display, app::Display::None);
}

TEST(EngineSetupTest, HeadlessGetsNoWindowAndOffscreenDrawsScreenshots) {
  {
    // The block destroys the headless engine before the offscreen one is built.
    engine::Engine engine;
    app::SetupOptions o;
    o.display = app::Display::None;
    auto s = app::AddStandardSystems(engine, o);
    EXPECT_EQ(s.window, nullptr);
    EXPECT_EQ(s.renderer, nullptr);
    EXPECT_EQ(engine.GetSystem<engine::Renderer>(), nullptr);
    const auto* audio = engine.GetSystem<engine::AudioSystem>();
    ASSERT_NE(audio, nullptr) << "sounds are mixed headless too";
    EXPECT_FALSE(audio->deviceOpen()) << "but no device is opened";
    // A few frames show that the set of systems also runs without a renderer.
    engine.Step(3);
  }
  // Declared before the engine and so destroyed after it: the folder is there for as long as the
  // renderer may write to it.
  TempDir dir;
  engine::Engine engine;
  app::SetupOptions o;
  o.display = app::Display::Offscreen;
  o.windowWidth = 270;
  o.windowHeight = 480;
  // No regular interval, just one shot at 0.5 s.
  o.screenshots = {dir.path(), 0, {0.5}};
  auto s = app::AddStandardSystems(engine, o);
  ASSERT_TRUE(s.error.empty()) << s.error;
  ASSERT_NE(s.window, nullptr);
  KeepGlDriverLoaded();
  ASSERT_NE(s.renderer, nullptr);
  EXPECT_EQ(engine.GetSystem<engine::WindowSystem>(), s.window);
  EXPECT_FALSE(engine.GetSystem<engine::AudioSystem>()->deviceOpen()) << "nobody listens to an offscreen run";
  EXPECT_EQ(engine::Screen::width, 270);
  engine.StepSeconds(1.0);
  EXPECT_EQ(s.renderer->screenshotsWritten(), 1);
  // At 60 frames a second, 0.5 s is frame 30, and the name pads it to six digits. The run goes on
  // to 1 s, yet the count above stays at one, so an interval of 0 adds no shots.
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "frame-000030.png"));
}

}  // namespace
