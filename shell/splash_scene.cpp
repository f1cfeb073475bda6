#include "shell/splash_scene.hpp"

#include "analytics/events_manager.hpp"
#include "engine/ui/canvas_group.hpp"
#include "shell/async_scene_transfer.hpp"
#include "shell/don_destroy_obj.hpp"
#include "shell/quillon_splash.hpp"
#include "shell/splash_logo.hpp"

namespace ballgate {

SplashScene BuildSplashScene(const std::string& nextScene) {
  SplashScene out;
  // Behind the canvas: once it has faded, a game scene still loading shows the same colour.
  GameObject& cam = CreateGameObject("Splash Camera");
  cam.AddComponent<Camera>().backgroundColor = kSplashBottom;
  out.camera = &cam;

  Canvas& canvas = CreateCanvas("SplashCanvas", kSplashSortOrder);
  canvas.gameObject().AddComponent<engine::CanvasGroup>();
  out.canvas = &canvas.gameObject();
  // Nothing of the splash takes touches: a tap while it fades out reaches the game below it.
  Image& background = CreateRect("Background", canvas.transform(), {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}})
                          .gameObject()
                          .AddComponent<Image>();
  TexturePtr gradient = PaintSplashBackground();
  Resources::Add(gradient->name, gradient);
  background.SetSprite(std::move(gradient));
  background.raycastTarget = false;

  GameObject& logo = CreateRect("Logo", canvas.transform(), {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 120}, kSplashLogoSize})
                         .gameObject();
  logo.AddComponent<Image>().raycastTarget = false;
  logo.AddComponent<SplashLogo>().Paint();
  logo.AddComponent<Quillon::QuillonSplash>();
  out.logo = &logo;

  GameObject& transfer = CreateGameObject("SceneTransfer");
  transfer.AddComponent<Quillon::AsyncSceneTransfer>().sceneName = nextScene;
  out.transfer = &transfer;

  // Created at the start of the run and kept for all of it: the game scene's managers call the
  // events manager when they are created.
  GameObject& lifetime = CreateGameObject("Analytics");
  lifetime.AddComponent<Quillon::DonDestroyObj>();
  lifetime.AddComponent<EventsManager>();
  out.lifetime = &lifetime;
  return out;
}

void RegisterSplashScene(std::string nextScene) {
  SceneManager::RegisterBuilder(kSplashSceneName, [next = std::move(nextScene)](Scene&) { BuildSplashScene(next); });
}

}  // namespace ballgate
