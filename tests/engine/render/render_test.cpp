// The renderer on a real (offscreen) OpenGL context: pixels where each thing must be.
#include <stb/stb_image.h>

#include <fstream>

#include "engine/core/alloc_counter.hpp"
#include "engine/render/draw2d.hpp"
#include "engine/render/particles.hpp"
#include "engine/render/runner.hpp"
#include "engine/render/text_mesh.hpp"
#include "engine/render/trail.hpp"
#include "tests/engine/render/render_fixture.hpp"
#include "tests/support/temp_dir.hpp"

using namespace engine;

namespace {

// Stands in for a system with an overlay: the tests fill `list` directly, and the renderer reads
// it back through `overlay()` by reference, so quads stay in the list from frame to frame until a
// test clears it.
class TestOverlay : public System, public OverlaySource {
 public:
  DrawList2D list;
  const DrawList2D& overlay() const override { return list; }
};

// Each call makes a separate material, even for equal colours. Tests that want objects to share a
// batch or a colour change must pass the same pointer around.
MaterialPtr Mat(Color c) { return std::make_shared<Material>("m", c); }

// Pixels in a screen box that are close to white.
int WhitePixels(const FrameImage& img, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      Color32 c = img.Pixel(x, y);
      // The comparison adds 0 or 1. All three channels must be above 220, so bright red or the
      // blue background does not count. The box leaves out `x1` and `y1`, and an empty or inverted
      // one gives 0.
      n += c.r > 220 && c.g > 220 && c.b > 220;
    }
  return n;
}

using RendererTest = RenderFixture;

// The scene is laid out so that the parts do not overlap on screen, and one frame can then be
// probed for all of them. A sphere of scale 2 has radius 1, so its probes aim at z = -1, the point
// of its surface facing the camera.
TEST_F(RendererTest, SmallSceneShowsEachThingWhereItMustBe) {
  AddCamera();
  Mesh(MeshKind::Sphere, Mat({0.9f, 0.1f, 0.1f}), {-2.5f, 2.5f, 0}, 2.f);
  Mesh(MeshKind::Sphere, Mat({0.1f, 0.9f, 0.1f}), {2.5f, 2.5f, 0}, 2.f);
  auto& box = Mesh(MeshKind::Box, Mat({0.9f, 0.8f, 0.1f}), {0, -4, 0}, 2.f);
  box.transform().SetEulerAngles({20, 30, 0});
  auto& label = CreateGameObject("label");
  label.transform().SetPosition({0, 0, 0});
  auto& text = label.AddComponent<TextMesh>("+5");
  text.size = 2.f;
  text.outlineWidth = 0.08f;
  auto& ui = engine_->AddSystem<TestOverlay>();
  Quad2D rect;
  // Covers x from 20 to 140 and y from 20 to 80, so the pixel (80, 50) read below is its centre.
  rect.rect = {20, 20, 120, 60};
  rect.color = {1, 0, 0, 1};
  ui.list.Add(rect);

  const FrameImage& img = Draw();
  ASSERT_EQ(img.width, Screen::width);
  EXPECT_TRUE(Reddish(PixelAt(img, {-2.5f, 2.5f, -1.f}))) << PixelAt(img, {-2.5f, 2.5f, -1.f});
  EXPECT_TRUE(Greenish(PixelAt(img, {2.5f, 2.5f, -1.f}))) << PixelAt(img, {2.5f, 2.5f, -1.f});
  Color32 boxPx = PixelAt(img, {0, -4, -1.f});
  // The box is turned, so the brightness of the visible face depends on the light. Only the yellow
  // hue is tested: strong red and green, with blue under half of green.
  EXPECT_TRUE(boxPx.r > 100 && boxPx.g > 90 && boxPx.b < boxPx.g / 2) << boxPx;
  EXPECT_TRUE(Near(img.Pixel(80, 50), {255, 0, 0})) << "the overlay rectangle: " << img.Pixel(80, 50);
  // The label: white glyphs with a dark outline inside its box, none outside.
  Vector3 a = Camera::main()->WorldToScreenPoint({-1.5f, -1.f, 0});
  Vector3 b = Camera::main()->WorldToScreenPoint({1.5f, 1.f, 0});
  int inside = WhitePixels(img, int(a.x), int(a.y), int(b.x), int(b.y));
  EXPECT_GT(inside, 400) << "the label's glyphs";
  // Rows count from the bottom, so this scans the full width from the lowest row up to 40 pixels
  // below the label's box. The overlay rectangle lies there too, but pure red is not counted as
  // white.
  EXPECT_EQ(WhitePixels(img, 0, 0, img.width, int(a.y) - 40), 0);
  const Rect& r = text.Layout().quads().front().rect;  // the "+", laid out for a size of 1
  // The layout is for size 1 and the label has size 2 at the origin, so the quad's centre is
  // doubled to get its world position.
  Vector3 plus = Camera::main()->WorldToScreenPoint({(r.x + r.width / 2) * 2, (r.y + r.height / 2) * 2, 0});
  EXPECT_GT(img.Pixel(int(plus.x), int(plus.y)).r, 220) << img.Pixel(int(plus.x), int(plus.y));
  for (auto [x, y] : {std::pair{5, 900}, {530, 950}, {270, 700}, {500, 40}}) {
    // The camera's blue of 0.4 becomes 0.4 * 255 = 102.
    EXPECT_TRUE(Near(img.Pixel(x, y), {0, 0, 102})) << "background at " << x << "," << y << ": " << img.Pixel(x, y);
  }
}

TEST_F(RendererTest, OneDrawCallPerMeshAndMaterialWhateverTheNumberOfBalls) {
  AddCamera({0, 0, -30});
  auto ballMat = Mat({1, 0.5f, 0});
  std::vector<GameObject*> balls;
  // -1 means that no round has been drawn yet, so the first round has nothing to compare with.
  int lastCalls = -1;
  for (int n : {1, 50, 1000}) {
    // Balls from earlier rounds stay, so the rounds add 1, 49 and 950 new ones.
    while (static_cast<int>(balls.size()) < n) {
      int i = static_cast<int>(balls.size());
      // Lays the balls out in rows of 25 so that the whole grid is in view. Ball 999 is in column
      // 24 and row 39, which gives x = 12 * 0.7 = 8.4 and y = 19 * 0.7 = 13.3. A ball outside the
      // view would be culled and break the count of instances.
      balls.push_back(&Mesh(MeshKind::Sphere, ballMat, {(i % 25 - 12) * 0.7f, (i / 25 - 20) * 0.7f, 0}, 0.5f));
    }
    Draw();
    EXPECT_EQ(renderer_->stats().meshInstances, n);
    if (lastCalls >= 0) {
      EXPECT_EQ(renderer_->drawCalls(), lastCalls) << n << " balls";
    }
    lastCalls = renderer_->drawCalls();
  }
  EXPECT_EQ(lastCalls, 1);
  // Out of view (behind the camera) is not drawn either.
  Mesh(MeshKind::Sphere, ballMat, {0, 0, -40});
  Draw();
  // There are 1001 active spheres now, but the one at z = -40 is behind the camera at z = -30.
  EXPECT_EQ(renderer_->stats().meshInstances, 1000);
  // Hidden objects draw nothing.
  for (auto* b : balls) b->SetActive(false);
  const FrameImage& img = Draw();
  EXPECT_EQ(renderer_->drawCalls(), 0);
  // The sphere behind the camera is not in `balls` and is still active, so zero needs both the
  // hiding and the culling to work.
  EXPECT_EQ(renderer_->stats().meshInstances, 0);
  EXPECT_TRUE(Near(PixelAt(img, {0, 0, 0}), {0, 0, 102}));
}

TEST_F(RendererTest, SharedMaterialColourAndEmissionChangeEveryRendererAtOnce) {
  AddCamera();
  auto mat = Mat({0.9f, 0.1f, 0.1f});
  Mesh(MeshKind::Sphere, mat, {-2, 0, 0}, 2.f);
  Mesh(MeshKind::Box, mat, {2, 0, 0}, 2.f);
  const FrameImage& before = Draw();
  EXPECT_TRUE(Reddish(PixelAt(before, {-2, 0, -1})));
  // Pairs the two colours with the predicate the pixel must satisfy. `Reddish` and `Greenish` fit
  // the plain function pointer.
  struct Case {
    Color color, emission;
    bool (*expect)(Color32);
  };
  const Case cases[] = {
      {{0.1f, 0.9f, 0.1f}, Color::Black(), Greenish},
      {Color::Black(), {0, 1, 0}, Greenish},                    // emission alone lights it
      {{0.5f, 0.05f, 0.05f}, {0.5f, 0, 0}, Reddish},            // emission adds to the lit colour
  };
  for (const auto& c : cases) {
    // Only the shared material is touched, never the sphere or the box, so both must pick up the
    // new values at the next draw.
    mat->SetColor("_Color", c.color);
    mat->SetColor("_EmissionColor", c.emission);
    const FrameImage& img = Draw();
    EXPECT_TRUE(c.expect(PixelAt(img, {-2, 0, -1}))) << PixelAt(img, {-2, 0, -1});
    EXPECT_TRUE(c.expect(PixelAt(img, {2, 0, -1}))) << PixelAt(img, {2, 0, -1});
  }
  // Emission is added on top: a dim red with red emission is brighter than without it.
  mat->SetColor("_EmissionColor", Color::Black());
  // The colour is still the dim red of the last case, so the two draws differ only in emission. An
  // emission of 0.4 is worth about 102 steps of red, and the check asks for more than 60 of them.
  int plain = PixelAt(Draw(), {-2, 0, -1}).r;
  mat->SetColor("_EmissionColor", {0.4f, 0, 0});
  EXPECT_GT(PixelAt(Draw(), {-2, 0, -1}).r, plain + 60);
}

TEST_F(RendererTest, FogHidesTheFarEndAndTheBackgroundIsTheCameraColour) {
  auto& cam = AddCamera({0, 0, 0});
  cam.backgroundColor = {0.2f, 0.6f, 0.3f, 1};
  Mesh(MeshKind::Sphere, Mat({0.9f, 0.1f, 0.1f}), {0, 0, 60}, 10.f);
  // Drawn before the fog is switched on, to prove that the sphere is visible at this pixel. Its
  // radius is 5, so its near side is at z = 55.
  EXPECT_TRUE(Reddish(PixelAt(Draw(), {0, 0, 55})));
  RenderSettings::fog = true;
  RenderSettings::fogColor = {0.8f, 0.8f, 0.2f, 1};
  RenderSettings::fogStartDistance = 5;
  RenderSettings::fogEndDistance = 30;
  const FrameImage& img = Draw();
  // The sphere's near side is 55 away and the fog ends at 30, so nothing of its red may remain:
  // 0.8 * 255 = 204 and 0.2 * 255 = 51. The corner pixel below keeps the camera's own colour,
  // because fog does not tint the background.
  EXPECT_TRUE(Near(PixelAt(img, {0, 0, 55}), {204, 204, 51}, 3)) << PixelAt(img, {0, 0, 55});
  EXPECT_TRUE(Near(img.Pixel(10, 10), {51, 153, 77}, 2)) << img.Pixel(10, 10);
}

TEST_F(RendererTest, TransparentMaterialsBlendOverOpaqueOnesWhateverTheOrder) {
  AddCamera();
  auto glass = Mat({1, 1, 1, 0.5f});
  glass->transparent = true;
  glass->unlit = true;
  Mesh(MeshKind::Quad, glass, {0, 0, -2}, 4.f);  // created first, in front
  Mesh(MeshKind::Sphere, Mat({0.9f, 0.1f, 0.1f}), {0, 0, 0}, 3.f);
  Color32 c = PixelAt(Draw(), {0, 0, -2});
  // Half of white gives about 128 in each channel. Red above 180 therefore needs the ball behind
  // the pane, since the blue background would add no red. Green above 100 needs the pane, and
  // green below 200 rules out an opaque one.
  EXPECT_GT(c.r, 180) << c;
  EXPECT_GT(c.g, 100) << c;
  EXPECT_LT(c.g, 200) << "white over red, not white alone: " << c;
}

// A yellow ball behind a blue pane: blended, the two mix into a muddy olive; an additive pane
// only adds its hue, so every channel stays at least as bright as the ball's own.
TEST_F(RendererTest, AnAdditivePaneTintsWhatIsBehindItWithoutDarkeningIt) {
  AddCamera();
  auto ball = Mat({1.f, 0.76f, 0.08f});
  ball->unlit = true;
  Mesh(MeshKind::Sphere, ball, {0, 0, 0}, 3.f);
  // Copied as a value, because `Draw()` returns a reference to the renderer's captured frame and
  // more frames follow. Camera, ball and pane all lie on the z axis, so every probe in this test
  // lands on the same pixel.
  const Color32 bare = PixelAt(Draw(), {0, 0, -1.5f});
  auto pane = Mat({0.15f, 0.55f, 1.f, 0.3f});
  pane->transparent = true;
  pane->unlit = true;
  auto& glass = Mesh(MeshKind::Quad, pane, {0, 0, -2}, 4.f);
  const Color32 mixed = PixelAt(Draw(), {0, 0, -2});
  // With an alpha of 0.3 the blended red is about 0.3 * 38 + 0.7 * 255 = 190, well under the
  // ball's 255.
  EXPECT_LT(mixed.r, bare.r - 40) << "blended, the yellow goes dull: " << mixed;
  pane->additive = true;
  const Color32 added = PixelAt(Draw(), {0, 0, -2});
  EXPECT_GE(added.r, bare.r - 1) << added;
  EXPECT_GE(added.g, bare.g) << added;
  EXPECT_GT(added.b, bare.b + 30) << "tinted towards the pane's blue: " << added;
  EXPECT_GT(added.r, added.b) << "and still yellow: " << added;
  // Beyond the fog's end the pane thins out to nothing: far panes do not stack up to white.
  RenderSettings::fog = true;
  RenderSettings::fogColor = {0.5f, 0.5f, 0.5f, 1};
  // The camera is at z = -10, so the pane is 8 away and the ball's front 8.5, both beyond the
  // fog's end at 5. A pane turned fog grey and then added would lift the pixel above 128.
  RenderSettings::fogStartDistance = 1;
  RenderSettings::fogEndDistance = 5;
  const Color32 fogged = PixelAt(Draw(), {0, 0, -2});
  EXPECT_TRUE(Near(fogged, {128, 128, 128}, 3)) << "the ball lost in grey fog, the pane adding nothing: " << fogged;
  RenderSettings::Reset();
  glass.SetActive(false);
}

// The sky: the background colour at the horizon, shading to the sky's top overhead.
TEST_F(RendererTest, TheSkyShadesFromTheHorizonToItsTop) {
  auto& cam = AddCamera({0, 0, 0}, {-30, 0, 0});  // looking up a little
  cam.backgroundColor = {0.6f, 0.8f, 0.95f, 1};
  const FrameImage& flat = Draw();
  // Compares the second row from the top with the third row from the bottom, before the sky is
  // switched on. `flat` is read here, ahead of the next `Draw()`.
  EXPECT_TRUE(Near(flat.Pixel(flat.width / 2, flat.height - 2), flat.Pixel(flat.width / 2, 2), 1)) << "no sky: one colour";
  RenderSettings::sky = true;
  RenderSettings::skyTop = {0.1f, 0.3f, 0.9f, 1};
  const FrameImage& img = Draw();
  const Color32 top = img.Pixel(img.width / 2, img.height - 2), low = img.Pixel(img.width / 2, 2);
  // Red runs from 0.6 (153) at the horizon to 0.1 (about 26) at the top, so it is the channel that
  // shows the gradient best.
  EXPECT_LT(top.r, low.r - 40) << "deeper overhead: " << top << " over " << low;
  // The scene has no meshes, so the sky's own draw is the only one to count.
  EXPECT_EQ(renderer_->drawCalls(), 1) << "one draw for the whole sky";
  RenderSettings::Reset();
}

TEST_F(RendererTest, CylinderPieceIsSeenFromInside) {
  AddCamera({0, 0, 1});
  auto& tube = Mesh(MeshKind::CylinderPiece, Mat({0.2f, 0.8f, 0.9f}), {0, 0, 10});
  tube.GetComponent<MeshRenderer>()->piece = {2.5f, 0.f, 20.f, 360.f};
  const FrameImage& img = Draw();
  // The wall fills the edges of the view; the far opening shows the background.
  for (auto [x, y] : {std::pair{270, 30}, {270, 930}, {10, 480}, {530, 480}}) {
    Color32 c = img.Pixel(x, y);
    // Shading varies around the wall, so only the hue is checked. The background (0, 0, 102) would
    // fail because it has no green.
    EXPECT_TRUE(c.g > 80 && c.b > 80 && c.r < c.g) << x << "," << y << ": " << c;
  }
  EXPECT_TRUE(Near(img.Pixel(270, 480), {0, 0, 102}));
}

TEST_F(RendererTest, EffectsTrailsRunnersAndLabelsDrawInFewCallsAndAllocateNothing) {
  AddCamera({0, 2, -12});
  auto mat = Mat({0.8f, 0.3f, 0.3f});
  // The balls use the same material as the runners below, which lets the runners' heads join the
  // balls' draw call.
  for (int i = 0; i < 200; ++i) Mesh(MeshKind::Sphere, mat, {float(i % 20) - 10.f, float(i / 20) * 0.5f, 5}, 0.3f);
  for (int i = 0; i < 10; ++i) {
    auto& fx = CreateGameObject("fx");
    fx.transform().SetPosition({float(i) - 5.f, 3, 0});
    auto& ps = fx.AddComponent<ParticleSystem>();
    ps.loop = true;
    // At 60 particles a second living 0.5 s, each system holds about 30, so the ten together hold
    // about 300.
    ps.rate = 60;
    ps.lifetime = 0.5f;
    ps.Play();
  }
  auto& mover = CreateGameObject("gem");
  auto& trail = mover.AddComponent<TrailRenderer>();
  trail.time = 0.5f;
  for (int i = 0; i < 8; ++i) {
    auto& r = CreateGameObject("runner");
    r.transform().SetPosition({float(i) - 4.f, 0, 2});
    r.AddComponent<Animator>();
    r.AddComponent<RunnerRenderer>().material = mat;
    auto& l = CreateGameObject("label");
    l.transform().SetPosition({float(i) - 4.f, 4, 0});
    l.AddComponent<TextMesh>("X2");
  }
  auto& ui = engine_->AddSystem<TestOverlay>();
  Font& font = *Font::DefaultBold();
  // Warm-up: 60 steps are one second of game time, twice the lifetime of the particles and the
  // trail. By the end their numbers are steady and the buffers have grown to the size they need.
  for (int frame = 0; frame < 60; ++frame) {
    mover.transform().SetPosition({std::sin(frame * 0.2f) * 3, 1, 0});
    // The list keeps its quads between frames, so without clearing it the text would pile up and
    // the list would keep growing.
    ui.list.Clear();
    font.AppendQuads("级 12", 40, Color::White(), {10, 900, 200, 50}, TextAnchor::MiddleLeft, ui.list, 2);
    engine_->Step(1);
  }
  // Spheres (balls and heads), boxes, labels, particles, trail, overlay.
  EXPECT_EQ(renderer_->drawCalls(), 6);
  EXPECT_GT(renderer_->stats().particles, 100);
  EXPECT_GT(renderer_->stats().trailSegments, 5);
  // Opened only after the warm-up and the checks above, so that their allocations are not counted.
  // The loop below repeats the same work, and even one allocation in its 60 frames fails the test.
  AllocationScope allocs;
  for (int frame = 0; frame < 60; ++frame) {
    mover.transform().SetPosition({std::sin(frame * 0.2f) * 3, 1, 0});
    ui.list.Clear();
    font.AppendQuads("级 12", 40, Color::White(), {10, 900, 200, 50}, TextAnchor::MiddleLeft, ui.list, 2);
    engine_->Step(1);
  }
  EXPECT_EQ(allocs.count(), 0u);
}

TEST_F(RendererTest, BadInputDrawsSafely) {
  auto& cam = AddCamera();
  cam.fieldOfView = 0;
  cam.nearClipPlane = -1;
  auto broken = std::make_shared<Texture>(8, 8, 4);
  broken->name = "broken";
  // Ten bytes cannot cover 8 x 8 pixels, so the declared size and the data disagree.
  broken->pixels().resize(10);
  broken->Touch();
  auto mat = Mat({1, 1, 1});
  mat->texture = broken;
  Mesh(MeshKind::Box, mat, {0, 0, 0});
  Mesh(MeshKind::Sphere, nullptr, {1, 0, 0});
  Mesh(MeshKind::CylinderPiece, mat, {0, 0, 0}).GetComponent<MeshRenderer>()->piece = {-1, -2, -3, 720};
  // The bytes are not valid UTF-8: 0xff and 0xfe never occur in it, and the last two start a
  // three-byte character that is cut short. Only the "+" is readable.
  CreateGameObject("t").AddComponent<TextMesh>(std::string("\xff\xfe+\xe7\xba", 5)).size = -1;
  auto& fx = CreateGameObject("fx");
  // The object is inactive while the values are set, so the particle system first becomes active
  // with the negative ones.
  fx.SetActive(false);
  auto& ps = fx.AddComponent<ParticleSystem>();
  ps.burstCount = -5;
  ps.maxParticles = -1;
  ps.lifetime = -1;
  fx.SetActive(true);
  CreateGameObject("trail").AddComponent<TrailRenderer>().time = -1;
  auto& ui = engine_->AddSystem<TestOverlay>();
  Quad2D q;
  q.rect = {0, 0, -10, 1e9f};
  q.texture = broken.get();
  q.kind = QuadKind::Rounded;
  q.radius = -4;
  ui.list.Add(q);
  Log::Capture log;
  for (int i = 0; i < 3; ++i) Draw();
  // The box, the tube and the overlay quad all use the texture over three frames, yet the error
  // may appear only once rather than per use or per frame.
  EXPECT_EQ(log.Count(LogLevel::Error), 1u) << "the broken texture, once";
  EXPECT_TRUE(log.Contains(LogLevel::Error, "broken"));
}

TEST_F(RendererTest, ScreenshotsAreWrittenOnTheGameClock) {
  AddCamera();
  Mesh(MeshKind::Sphere, Mat({0.9f, 0.1f, 0.1f}), {0, 0, 0}, 3.f);
  TempDir dir;
  // A picture every 0.5 s and one more at 1.25 s. The `shots` folder is not made here, so the
  // renderer has to create it.
  renderer_->SetScreenshots({dir.path() / "shots", 0.5, {1.25}});
  engine_->StepSeconds(2.0);
  EXPECT_EQ(renderer_->screenshotsWritten(), 5);  // 0.5, 1.0, 1.25, 1.5, 2.0
  EXPECT_EQ(renderer_->screenshotFailures(), 0);
  // The name carries the frame number: 1.25 s at 60 steps a second is frame 75.
  auto file = dir.path() / "shots" / "frame-000075.png";  // 1.25 s
  int w = 0, h = 0, n = 0;
  // The last argument asks for four channels whatever the file holds, which is why `at` can step
  // by 4. The buffer belongs to the test until `stbi_image_free`.
  unsigned char* px = stbi_load(file.c_str(), &w, &h, &n, 4);
  ASSERT_TRUE(px) << file;
  EXPECT_EQ(w, Screen::width);
  EXPECT_EQ(h, Screen::height);
  // The file's first row is the top of the screen: background there, the sphere in the middle.
  auto at = [&](int x, int yFromTop) {
    unsigned char* p = px + (static_cast<std::size_t>(yFromTop) * w + x) * 4;
    return Color32(p[0], p[1], p[2], p[3]);
  };
  EXPECT_TRUE(Near(at(5, 5), {0, 0, 102}));
  EXPECT_EQ(at(5, 5).a, 255);
  EXPECT_TRUE(Reddish(at(w / 2, h / 2))) << at(w / 2, h / 2);
  stbi_image_free(px);
}

TEST_F(RendererTest, ScreenshotThatCannotBeWrittenIsCountedAndLogged) {
  AddCamera();
  TempDir dir;
  std::ofstream(dir.path() / "file") << "x";
  Log::Capture log;
  // `file` is a regular file, so no folder can be made under it. The only picture due is the one
  // at time 0, and two steps must give one failure, so it is not tried again.
  renderer_->SetScreenshots({dir.path() / "file" / "sub", 0, {0.0}});
  engine_->Step(2);
  EXPECT_EQ(renderer_->screenshotsWritten(), 0);
  EXPECT_EQ(renderer_->screenshotFailures(), 1);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Cannot write the screenshot"));
}

}  // namespace

namespace {
GameObject& Piece(const CylinderPiece& piece, MaterialPtr mat, Vector3 pos) {
  auto& go = CreateGameObject("piece");
  go.transform().SetPosition(pos);
  auto& r = go.AddComponent<MeshRenderer>(MeshKind::CylinderPiece, std::move(mat));
  r.piece = piece;
  return go;
}
// Each call creates its own texture, so two materials made here count as two textures.
MaterialPtr Textured(const char* name) {
  auto tex = std::make_shared<Texture>(4, 4, 4);
  std::fill(tex->pixels().begin(), tex->pixels().end(), std::uint8_t{200});
  auto mat = std::make_shared<Material>(name, Color::White());
  mat->texture = tex;
  return mat;
}
}  // namespace

TEST_F(RendererTest, UnloadingUnusedAssetsFreesWhatNothingUsesAndKeepsWhatIsUsed) {
  AddCamera();
  const CylinderPiece usedShape{1.f, 0.2f, 2.f, 270.f}, goneShape{1.5f, 0.2f, 1.f, 120.f};
  MaterialPtr usedMat = Textured("used"), goneMat = Textured("gone");
  // Loaded assets stay in the store until unloaded, whether objects still hold them or not.
  Resources::Add("Test/used", usedMat);
  Resources::Add("Test/gone", goneMat);
  Resources::Add("Test/usedTexture", usedMat->texture);
  Resources::Add("Test/goneTexture", goneMat->texture);
  Piece(usedShape, usedMat, {-1, 0, 0});
  GameObject& gone = Piece(goneShape, goneMat, {1, 0, 0});
  Draw();
  EXPECT_EQ(renderer_->meshesKept(), 2);
  EXPECT_EQ(renderer_->texturesKept(), 2);

  // Weak pointers watch the objects without keeping them alive, so `expired()` tells whether the
  // engine has let go.
  const std::weak_ptr<const engine::Mesh> goneMesh = gone.GetComponent<MeshRenderer>()->sharedMesh();
  const std::weak_ptr<Material> goneMaterial = goneMat;
  const std::weak_ptr<Texture> goneTexture = goneMat->texture;
  // Drops the test's own reference. Once the object is destroyed as well, only the store still
  // holds the material.
  goneMat.reset();
  Destroy(gone);
  Draw();
  EXPECT_FALSE(goneMaterial.expired()) << "the store keeps a loaded material until the unload";
  EXPECT_EQ(renderer_->texturesKept(), 2);

  engine_->UnloadUnusedAssets();
  EXPECT_TRUE(goneMaterial.expired());
  // The texture was held twice, by the material and by its own store entry, so one unload has to
  // release both.
  EXPECT_TRUE(goneTexture.expired());
  EXPECT_TRUE(goneMesh.expired());
  EXPECT_EQ(renderer_->meshesKept(), 1);
  EXPECT_EQ(renderer_->texturesKept(), 1);
  EXPECT_EQ(Resources::FindObjectsOfTypeAll<Material>().size(), 1u) << "what is used stays loaded";
  EXPECT_EQ(Resources::FindObjectsOfTypeAll<Texture>().size(), 1u);
}

TEST_F(RendererTest, ASceneLoadedInTheBackgroundBuildsItsShapesOnTheLoadingThreadAndSendsThemUpAsItActivates) {
  const CylinderPiece shape{2.f, 0.3f, 3.f, 200.f};
  engine_->RegisterSceneBuilder("Game", [&](Scene&) {
    GameObject& hidden = Piece(shape, Mat({1, 1, 1}), {0, 0, 0});
    hidden.SetActive(false);  // a shape shown later is built too
  });
  AsyncOperation& op = SceneManager::LoadSceneAsync("Game");
  op.allowSceneActivation = false;
  // The step limit makes a stuck load fail at the assertion below instead of hanging. With
  // activation held back, progress stops at 0.9.
  for (int i = 0; i < 20000 && op.progress() < 0.9f; ++i) engine_->Step(1);
  ASSERT_FLOAT_EQ(op.progress(), 0.9f);
  // Asking for an equal shape returns the mesh that the scene's renderer shares, so `built()`
  // reports on the loading work.
  MeshPtr mesh = SharedMesh(shape);
  EXPECT_TRUE(mesh->built()) << "built before the scene counts as loaded";
  EXPECT_EQ(renderer_->meshesKept(), 0) << "nothing shown yet";
  op.allowSceneActivation = true;
  engine_->Step(1);
  EXPECT_TRUE(op.isDone());
  EXPECT_EQ(renderer_->meshesKept(), 1) << "the hidden shape went up as the scene activated, not when first seen";
  // Lets go of the test's reference, so that only the hidden renderer can keep the mesh through
  // the unload. Had it been freed, the last line would get a new mesh that is not built yet.
  mesh.reset();
  engine_->UnloadUnusedAssets();
  EXPECT_TRUE(SharedMesh(shape)->built()) << "the hidden renderer holds its mesh";
}
