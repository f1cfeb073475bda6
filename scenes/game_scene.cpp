#include "scenes/game_scene.hpp"

#include "engine/audio/audio_system.hpp"
#include "engine/core/resources.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/physics/rigidbody.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/particles.hpp"
#include "engine/render/trail.hpp"
#include "game/ball_pooling_manager.hpp"
#include "game/custom_event_manager.hpp"
#include "game/game_manager.hpp"
#include "game/stage_manager.hpp"
#include "monetization/ads_manager.hpp"
#include "monetization/ad_unit_id.hpp"
#include "monetization/custom_review_manager.hpp"
#include "monetization/odeeo_ads_manager.hpp"
#include "presentation/feedback_manager.hpp"
#include "presentation/follow_cam.hpp"
#include "presentation/haptic_manager.hpp"
#include "presentation/particle_manager.hpp"
#include "presentation/bg_color_manager.hpp"
#include "presentation/hud_builder.hpp"
#include "presentation/sound_manager.hpp"
#include "presentation/ui_manager.hpp"
#include "scenes/scene_parts.hpp"
#include "sdk/audio_ads.hpp"
#include "shell/cp_button.hpp"
#include "shell/cp_video_list.hpp"
#include "track/wall_rotator.hpp"

namespace ballgate {

using namespace scene_parts;

namespace {

void SetUpPhysics() {
  PhysicsWorld* world = PhysicsWorld::Current();
  if (!world) return;
  // Leaning towards +Z: the balls roll down the track by themselves.
  world->SetGravity({0.f, -9.81f, kTrackGravityZ});
  // Shots meet only what they are fired at; gems fly through balls and shots.
  world->IgnoreLayerCollision(kShotLayer, kBallLayer);
  world->IgnoreLayerCollision(kShotLayer, kShotLayer);
  world->IgnoreLayerCollision(kGemLayer, kBallLayer);
  world->IgnoreLayerCollision(kGemLayer, kShotLayer);
  world->IgnoreLayerCollision(kGemLayer, kGemLayer);
}

void SetUpLook(Color32 background, Color32 skyTop) {
  RenderSettings::Reset();
  RenderSettings::fog = true;
  RenderSettings::fogColor = Color(background);
  // The far end of the tube fades into the background.
  RenderSettings::fogStartDistance = 26.f;
  RenderSettings::fogEndDistance = 75.f;
  RenderSettings::ambientLight = {0.5f, 0.5f, 0.55f, 1.f};
  RenderSettings::sky = true;
  RenderSettings::skyTop = Color(skyTop);
}

void MakeSun() {
  GameObject& sun = CreateGameObject("Sun");
  sun.transform().SetEulerAngles({55.f, -25.f, 0.f});
  sun.AddComponent<Light>().intensity = 0.75f;
}

GameObject& Burst(const std::string& name, Transform* parent, Color color, int count, float speed, float size) {
  GameObject& go = Node(name, parent);
  go.SetActive(false);  // a template: copies play when shown and hide when done
  AddEffect(go, {.count = count, .speed = speed, .lifetime = 0.55f, .size = size, .gravity = 0.4f, .start = color,
                 .end = {color.r, color.g, color.b, 0.f}});
  return go;
}

// Templates are stored hidden, so the copies the pools and rings make start hidden too.
void BuildTemplates(const Palette& p, GameScene& out) {
  GameObject& root = CreateGameObject("Templates");
  GameObject& ball = MakeBall("Ball", &root.transform(), p, false);
  ball.SetActive(false);
  out.ballTemplate = &ball;

  GameObject& shot = Node("Shot", &root.transform());
  shot.SetActive(false);
  shot.SetLayer(kShotLayer);
  auto& srb = shot.AddComponent<Rigidbody>();
  srb.mass = 1.f;
  srb.useGravity = false;  // shots fly straight at the aim point
  shot.AddComponent<SphereCollider>().SetRadius(0.05f);  // the cannon scales shots by 3
  shot.AddComponent<Bullet>().myRb = &srb;
  MeshNode("Look", &shot.transform(), MeshKind::Sphere, p.shot, Vector3(0.f), Vector3(0.11f));
  auto& trail = shot.AddComponent<TrailRenderer>();
  trail.time = 0.12f;
  trail.startWidth = 0.22f;
  trail.startColor = {1.f, 0.8f, 0.4f, 0.7f};
  trail.endColor = {1.f, 0.5f, 0.2f, 0.f};
  out.shotTemplate = &shot;

  out.wallCrash = &Burst("WallCrash", &root.transform(), {1.f, 0.97f, 0.8f, 1.f}, 30, 4.5f, 0.22f);
  out.ballCrash = &Burst("BallCrash", &root.transform(), p.ball->color(), 12, 2.5f, 0.16f);
  // Where a shot hits: a puff of dust, and sparks flying from it (a child that plays whenever the
  // puff is shown, and leaves the hiding to it).
  GameObject& hit = Node("BulletHit", &root.transform());
  hit.SetActive(false);
  AddEffect(hit, {.count = 8, .speed = 1.2f, .lifetime = 0.6f, .size = 0.4f, .endSize = 0.9f, .gravity = -0.2f,
                  .start = {0.86f, 0.78f, 0.66f, 0.55f}, .end = {0.8f, 0.74f, 0.66f, 0.f}});
  GameObject& sparks = Node("Sparks", &hit.transform());
  AddEffect(sparks, {.count = 16, .speed = 5.5f, .lifetime = 0.35f, .size = 0.13f, .endSize = 0.04f, .gravity = 1.2f,
                     .start = {1.f, 0.95f, 0.6f, 1.f}, .end = {1.f, 0.45f, 0.1f, 0.f}})
      .hideWhenDone = false;
  out.bulletHit = &hit;
}

void BuildCamera(const Palette& p, GameScene& out) {
  Transform* firstBall = out.startBalls ? out.startBalls->transform().GetChild(0) : nullptr;
  const Vector3 offset = kFollowOffset;
  GameObject& cam = CreateGameObject("Main Camera");
  cam.transform().SetPosition((firstBall ? Vector3(0.f, firstBall->position().y, firstBall->position().z) : Vector3(0.f)) +
                              offset);
  cam.transform().SetEulerAngles({22.f, 0.f, 0.f});
  auto& camera = cam.AddComponent<Camera>();
  camera.fieldOfView = kFieldOfView;
  camera.nearClipPlane = 0.1f;
  camera.farClipPlane = 150.f;
  camera.backgroundColor = Color(p.bgColors[0]);

  // The two children shown only while following: motes drifting down the tube, and the light at
  // its far end.
  GameObject& dust = Node("TubeDust", &cam.transform(), {0.f, -0.6f, 7.f});
  AddEffect(dust, {.count = 40, .rate = 10.f, .speed = 0.4f, .radius = 2.f, .lifetime = 2.f, .size = 0.06f,
                   .endSize = 0.06f, .start = {1.f, 1.f, 1.f, 0.55f}});
  GameObject& glow = MeshNode("TubeGlow", &cam.transform(), MeshKind::Quad, p.glow, {0.f, -1.f, 45.f}, Vector3(9.f));
  glow.transform().SetLocalRotation(QuaternionIdentity());

  auto& follow = cam.AddComponent<FollowCam>();
  follow.offSet = offset;
  follow.followCeiling = kFollowCeiling;
  if (firstBall) follow.target = firstBall;
  follow.endingTarget = out.endingTarget ? &out.endingTarget->transform() : nullptr;
  out.camera = &cam;
}

// The "+10" pop labels (hidden, shown by the feedback manager) and what it shakes and pops.
void BuildFeedback(GameScene& out) {
  GameObject& go = CreateGameObject("Feedback");
  auto& fb = go.AddComponent<FeedbackManager>();
  for (int i = 0; i < FeedbackManager::kPops; ++i) {
    GameObject& pop = Node("Pop " + std::to_string(i), &go.transform());
    pop.SetActive(false);
    auto& text = pop.AddComponent<TextMesh>("+10");
    text.size = 0.7f;
    text.color = {1.f, 0.92f, 0.35f, 1.f};
    text.outlineWidth = 0.12f;
    text.outlineColor = {0.35f, 0.16f, 0.02f, 1.f};
    text.bounds();  // laid out at load
    fb.pops[static_cast<std::size_t>(i)] = &text;
  }
  fb.ballLookScale = Vector3(2.f * kBallRadius / kBallScale);
  fb.cameraShake = &out.camera->transform();
}

}  // namespace

namespace {
// Settings resources the scene's behaviours load by name at creation, read with the level data.
std::vector<ResourceRead> ReadSettings(const std::filesystem::path& root) {
  return {Resources::Read<Quillon::CPVideoList>(root, "VideoList"),
          Resources::Read<AdUnitID>(root, AdsManager::kAdUnitResource)};
}
}  // namespace

GameSceneAssets scene_parts::PrepareGameScene(std::shared_ptr<const LevelData> level, const std::filesystem::path& assetsDir,
                                 const std::filesystem::path& resourceRoot, int sampleRate) {
  GameSceneAssets a;
  if (!level) {
    LevelLoad load = LoadLevelData(assetsDir);
    if (!load) {
      a.error = std::move(load.error);
      return a;
    }
    level = std::make_shared<const LevelData>(std::move(*load.data));
  }
  a.level = std::move(level);
  a.settings = ReadSettings(resourceRoot);
  a.palette = MakePalette();
  a.sprites = PaintHudSprites();
  a.fonts = Font::LoadDefaults();
  if (sampleRate > 0) {
    a.sounds = MakeGameSounds(sampleRate);
    a.audioAdJingle = audioad::AudioAdSdk::MakeJingle(sampleRate);
    a.soundsRate = sampleRate;
  }
  return a;
}

namespace {

// The loaded assets join the resource store, where they stay until unloaded.
void KeepAssets(GameSceneAssets& a, const GameSceneOptions& options) {
  Font::InstallDefaults(std::move(a.fonts));
  if (options.adSettings) mediation::ApplyMediationSettings(*options.adSettings);  // after the fonts: its cards have labels
  if (a.audioAdJingle) audioad::AudioAdSdk::UseJingle(std::move(a.audioAdJingle));
  ResourceStore* store = Resources::Store();
  if (!store) return;
  for (ResourceRead& r : a.settings) store->Keep(std::move(r));
  for (const MaterialPtr& m : a.palette.all) {
    store->Add(std::string(kGameSceneName) + "/" + m->name, m);
    if (m->texture) store->Add(std::string(kGameSceneName) + "/" + m->texture->name, m->texture);
  }
  for (const TexturePtr& t : a.sprites.all()) store->Add(std::string(kGameSceneName) + "/" + t->name, t);
}

// The parts of the scene, in its start order (see docs/architecture.md); each part is a few
// milliseconds at most, so a background load keeps every frame short.
SceneBuild MakeGameScene(GameSceneAssets a, GameSceneOptions options, GameScene* outPtr) {
  GameScene local;
  GameScene& out = outPtr ? *outPtr : local;
  const LevelData& level = *a.level;
  const Palette& p = a.palette;
  KeepAssets(a, options);
  // Gravity, fog and light change when the scene shows, not while another one still does.
  SceneManager::GetActiveScene().OnActivate([bg = p.bgColors[0], sky = p.skyColors[0]] {
    SetUpPhysics();
    SetUpLook(bg, sky);
  });
  MakeSun();
  BuildTemplates(p, out);
  co_await NextPart{0.15f};

  // The scene's start order is its creation order. The pool starts before the cannon, so its
  // reset listener runs first: on a clear with balls still on the track the cannon's goal flag is
  // still set while the pool returns them, and no fail screen is raised.
  GameObject& managers = CreateGameObject("Managers");
  managers.AddComponent<CustomEventManager>();
  auto& gm = managers.AddComponent<GameManager>();
  gm.ballMat = p.ball;
  gm.startCol = p.ball->GetColor("_EmissionColor");
  gm.endCol = {0.55f, 0.42f, 0.12f, 1.f};
  managers.AddComponent<HapticManager>();
  auto& sound = managers.AddComponent<SoundManager>();
  sound.sounds = std::move(a.sounds);
  sound.soundsRate = a.soundsRate;
  Ref<BGColorManager> colours = &managers.AddComponent<BGColorManager>();
  colours->cubeMain = p.tubeMain;
  colours->cubeMats = p.cubeSets;
  colours->glassMain = p.tubeGlass;
  colours->glassMats = p.glassSets;
  colours->bgColors = p.bgColors;
  colours->skyColors = p.skyColors;
  colours->scenery = {{p.ground, p.groundSets}, {p.hill, p.hillSets}, {p.leaves, p.leafSets}};
  out.managers = &managers;

  GameObject& pool = CreateGameObject("BallPool");
  auto& bpm = pool.AddComponent<BallPoolingManager>();
  bpm.ball = out.ballTemplate;
  bpm.bullet = out.shotTemplate;
  out.pool = &pool;
  co_await NextPart{0.25f};

  std::vector<Ref<BoxCollider>> roadCols = BuildTrack(level, p, out);
  co_await NextPart{0.5f};
  BuildEnding(level, p, out);
  co_await NextPart{0.65f};
  BuildCamera(p, out);
  colours->cam = out.camera->GetComponent<Camera>();

  GameObject& effects = CreateGameObject("Effects");
  auto& pm = effects.AddComponent<ParticleManager>();
  pm.wallCrash = out.wallCrash;
  pm.ballCrash = out.ballCrash;
  pm.bulletHit = out.bulletHit;
  out.effects = &effects;
  BuildFeedback(out);

  // The audio ad and the review prompt.
  GameObject& monetization = CreateGameObject("Monetization");
  monetization.AddComponent<OdeeoAdsManager>();
  monetization.AddComponent<CustomReviewManager>();
  co_await NextPart{0.75f};

  // The screens; the reticle follows the aim point. The cross-promotion tile gets its button.
  UIManager& ui = BuildHud(a.sprites, &out.aimPoint->transform());
  out.hud = &ui.gameObject();
  if (ui.cpIcon) ui.cpIcon->AddComponent<Quillon::CPButton>();
  BuildMonetization(options, out);
  co_await NextPart{0.95f};

  // Last in the start order: every part above has started (and registered its reset listener)
  // before the first track is built and one ending variant is hidden.
  GameObject& stage = CreateGameObject("StageManager");
  auto& sm = stage.AddComponent<StageManager>();
  sm.testStageNum = options.testStageNum;
  sm.wallRotator = out.rotator->GetComponent<WallRotator>();
  for (int s = 0; s < out.stages->transform().childCount(); ++s) {
    sm.stageList.emplace_back(out.stages->transform().GetChild(s)->gameObject().GetComponent<StageList>());
  }
  sm.roadCols = std::move(roadCols);
  sm.endingSet = &out.endingSet->transform();
}

// The mixer's rate, when there is a mixer to hear the sounds.
int SoundRate() { return engine::Audio::mixer() ? engine::Audio::sampleRate() : 0; }

std::filesystem::path ResourceRoot() {
  ResourceStore* store = Resources::Store();
  return store ? store->root() : ResourceStore::DefaultRoot();
}

}  // namespace

GameScene BuildGameScene(const LevelData& level, const GameSceneOptions& options) {
  GameScene out;
  auto shared = std::shared_ptr<const LevelData>(&level, [](const LevelData*) {});  // the caller keeps it
  SceneBuild build = MakeGameScene(PrepareGameScene(shared, {}, ResourceRoot(), SoundRate()), options, &out);
  if (std::string error = build.RunToEnd(); !error.empty()) Log::Error("Building the game scene stopped: " + error);
  return out;
}

SceneBuild LoadGameScene(std::filesystem::path assetsDir, GameSceneOptions options, GameScene* out) {
  const int rate = SoundRate();
  const std::filesystem::path root = ResourceRoot();
  // Named before the co_await: GCC 12 mishandles temporaries with captures inside its operand.
  auto prepare = [dir = assetsDir, root, rate] { return PrepareGameScene(nullptr, dir, root, rate); };
  GameSceneAssets assets = co_await OnLoadingThread(std::move(prepare));
  if (!assets.error.empty()) {
    Log::Error(assets.error);
    if (options.loadError) *options.loadError = assets.error;
    Application::Quit();
    co_return;
  }
  co_await NextPart{0.1f};
  SceneBuild parts = MakeGameScene(std::move(assets), std::move(options), out);
  while (!parts.done()) {
    parts.Resume();
    if (!parts.done()) co_await NextPart{0.1f + 0.9f * parts.promise().progress};
  }
  if (!parts.promise().error.empty()) throw std::runtime_error(parts.promise().error);
}

void RegisterGameScene(std::filesystem::path assetsDir, GameSceneOptions options) {
  SceneManager::RegisterBuilder(kGameSceneName, [dir = std::move(assetsDir), options](Scene&) {
    return LoadGameScene(dir, options);
  });
}

}  // namespace ballgate
