/*
 * Paints the HUD's textures and assembles its canvas in code. PaintHudSprites makes the textures;
 * BuildHud creates the canvas, puts a UIManager on it and lets a Builder add one screen after
 * another under the canvas root. The screen methods make their objects through the small helpers
 * (Rect, Img, Label, Btn) and leave references to them in the UIManager, which is how the rest of
 * the game reaches them. The order of the calls is also the drawing order. Size constants are
 * shared by the painting and the layout, so a button's face and its rectangle stay equal.
 */
#include "presentation/hud_builder.hpp"

#include <cmath>
#include <string>

#include "engine/media/video_player.hpp"
#include "engine/render/font.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/ui_factory.hpp"
#include "presentation/hud_sprites.hpp"
#include "presentation/sound_manager.hpp"
#include "presentation/tutorial.hpp"

namespace ballgate {

// The image is looked up once, so it has to be on the object by the time this component wakes.
void ShowWithText::Awake() { image = GetComponent<Image>(); }

// Switches the image component and not the object, because this component sits on the same object
// and would get no further updates once that was inactive. An unset text counts as an empty one.
void ShowWithText::LateUpdate() {
  if (auto* img = image.get()) img->SetEnabled(text && !text->text().empty());
}

namespace {

// Palette.
constexpr Color kGreen{0.22f, 0.76f, 0.30f, 1};
constexpr Color kGrey{0.55f, 0.58f, 0.64f, 1};
constexpr Color kOrange{1.f, 0.56f, 0.10f, 1};
constexpr Color kBlue{0.20f, 0.52f, 0.95f, 1};
constexpr Color kRibbon{0.90f, 0.24f, 0.30f, 1};
constexpr Color kPurple{0.56f, 0.32f, 0.92f, 1};
constexpr Color kPill{0.04f, 0.06f, 0.14f, 0.55f};
constexpr Color kInk{0.08f, 0.10f, 0.20f, 1};
constexpr Color kWhite{1, 1, 1, 1};
constexpr Color kGold{1.f, 0.84f, 0.22f, 1};
constexpr Color kBall{1.f, 0.78f, 0.16f, 1};
// The alpha is 100 of 255, about 0.39, so the scene stays visible through the mark.
constexpr Color kReticle{1.f, 0.28f, 0.22f, 100.f / 255.f};

// --- rectangles ---
RectLayout At(Vector2 anchor, Vector2 pivot, Vector2 position, Vector2 size) { return {anchor, anchor, pivot, position, size}; }
// The position runs from the parent's centre to the rectangle's centre, with y upwards.
RectLayout Centre(Vector2 position, Vector2 size) { return At({0.5f, 0.5f}, {0.5f, 0.5f}, position, size); }
// Stretched over the parent, less the margins.
RectLayout Inset(float left, float right, float bottom, float top) {
  // With stretched anchors the size is added to the parent's size and the position moves the
  // centre. Inset(160, 30, 0, 0) gives position x 65 and width -190, so the left edge comes in by
  // 160 and the right edge by 30.
  return {{0, 0}, {1, 1}, {0.5f, 0.5f}, {(left - right) * 0.5f, (bottom - top) * 0.5f}, {-(left + right), -(bottom + top)}};
}
const RectLayout kFill = Inset(0, 0, 0, 0);

// Rounds to the nearest texel; a plain cast would drop a whole texel from a size that lands just
// under an integer.
int Px(float units) { return static_cast<int>(std::lround(units)); }

// Used for both the toggle textures and the switch rectangles, so a change here keeps them equal.
constexpr int kSwitchW = 190, kSwitchH = 96;  // the option panel's on/off switches
// Buttons, whose faces are painted at exactly their size.
constexpr Vector2 kCpSize{250, 250}, kUpgradeSize{580, 250}, kRibbonSize{820, 170}, kNextSize{470, 140},
    kRvSize{620, 210}, kRetrySize{560, 200}, kOptionSize{130, 130};

// One texel for each unit of the button's size, which keeps the painted corners and outline from
// being stretched.
TexturePtr Face(Vector2 size, Color color) { return hud::ButtonSprite(Px(size.x), Px(size.y), color); }

// Holds references only, so the UIManager and the sprites must outlive it. It keeps no state
// between calls; the screens depend on one another only through the order in which they are added.
struct Builder {
  UIManager& ui;
  const HudSprites& sprites;

  // Siblings keep the order in which they are made. Both the drawing order and the child indexes
  // noted further down rest on that.
  RectTransform& Rect(const char* name, Transform& parent, const RectLayout& layout) { return CreateRect(name, parent, layout); }

  // Without a sprite the image is a plain coloured box with rounded corners. Raycasts are off by
  // default so that an icon laid over a button does not catch the button's presses.
  Image& Img(const char* name, Transform& parent, const RectLayout& layout, Color color, TexturePtr sprite = nullptr,
             float radius = 0.f, bool raycast = false) {
    Image& img = Rect(name, parent, layout).gameObject().AddComponent<Image>();
    img.SetColor(color);
    img.SetSprite(std::move(sprite));
    img.SetCornerRadius(radius);
    img.raycastTarget = raycast;
    return img;
  }

  Text& Label(const char* name, Transform& parent, const RectLayout& layout, std::string_view text, float size,
              Color color = kWhite, float outline = 0.f, Color outlineColor = kInk) {
    Text& t = Rect(name, parent, layout).gameObject().AddComponent<Text>();
    t.SetText(text);
    t.SetFontSize(size);
    t.SetColor(color);
    t.SetFont(Font::DefaultBold());
    // A width of zero leaves the text without an outline, and outlineColor then has no effect.
    if (outline > 0.f) t.SetOutline(outline, outlineColor);
    return t;
  }

  // A glossy button of the given colour that calls `action` on the UIManager.
  Button& Btn(const char* name, Transform& parent, const RectLayout& layout, TexturePtr face, void (UIManager::*action)()) {
    // White leaves the painted face's own colours as they are. The image must take raycasts, since
    // it is what a press on the button hits.
    Image& img = Img(name, parent, layout, kWhite, std::move(face), 0.f, true);
    Button& b = img.gameObject().AddComponent<Button>();
    b.transition = ButtonTransition::Scale;
    // A null action, as the promotion tile passes, leaves only the click sound wired here.
    if (action) b.onClick.AddListener(&ui, action);
    b.onClick.AddListener([] { PlaySfx(Sfx::ButtonClick); });
    return b;
  }
  Image& Gem(const char* name, Transform& parent, const RectLayout& layout) { return Img(name, parent, layout, kWhite, sprites.gem); }

  // A dark pill with an icon on the left and a bold number beside it.
  Text& Counter(const char* name, Transform& parent, const RectLayout& layout, TexturePtr icon, float iconSize, float textSize,
                Ref<RectTransform>* iconOut = nullptr) {
    // A corner radius of half the height makes the ends round: 70 for a pill 140 high.
    Image& pill = Img(name, parent, layout, kPill, nullptr, layout.size.y * 0.5f);
    Image& ic = Img("icon", pill.transform(), At({0, 0.5f}, {0, 0.5f}, {-10, 0}, Vector2(iconSize)), kWhite, std::move(icon));
    if (iconOut) *iconOut = ic.GetComponent<RectTransform>();
    // The left margin starts the number's area where the icon ends. An icon of 150 begins 10 units
    // outside the pill and ends at 140, which is also the margin.
    return Label("count", pill.transform(), Inset(iconSize - 10.f, 24, 0, 0), "0", textSize, kWhite, 5.f);
  }

  // A label and an on/off switch in a row of the option panel; returns the switch.
  Transform& Switch(Transform& panel, const char* label, float y, void (UIManager::*action)()) {
    // The label and the switch are both centred on y, measured down from the panel's top. In the
    // 300 high panel, rows at -85 and -215 put the 96 high switches at 37 to 133 and 167 to 263
    // below the top.
    Label("label", panel, At({0, 1}, {0, 0.5f}, {44, y}, {360, 90}), label, 46, kInk).SetAlignment(TextAnchor::MiddleLeft);
    const Vector2 size{kSwitchW, kSwitchH};
    Button& sw = Btn("switch", panel, At({1, 1}, {1, 0.5f}, {-40, y}, size), sprites.switchOff, action);
    sw.transition = ButtonTransition::Tint;
    // Child 0: the mark shown while the setting is on.
    Img("on", sw.transform(), kFill, kWhite, sprites.switchOn);
    return sw.transform();
  }

  // Deactivates the whole object, so its children disappear with it.
  void Hide(Component& c) { c.gameObject().SetActive(false); }

  // --- screens ---

  void Reticle(Transform& root) {
    // The rectangle is 150 square like the painted reticle, so one texel covers one unit.
    Image& r = Img("targetPoint", root, Centre({0, 0}, {150, 150}), kReticle, sprites.reticle);
    ui.targetPoint = r.GetComponent<RectTransform>();
    Hide(r);
  }

  void CannonHud(Transform& root) {
    Text& count = Counter("bulletCountSet", root, At({0.5f, 1}, {0.5f, 1}, {0, -60}, {400, 140}), sprites.ball, 150, 88);
    ui.bulletCountText = &count;
    // Counter returns the number, so the pill around it is the parent; showing or hiding the pill
    // takes the icon and the number along.
    ui.bulletCountSet = &count.transform().parent()->gameObject();
    ui.bulletCountSet->SetActive(false);

    // The fire guide: child 0 the hand, children 1 to 13 the points of its tapping path.
    RectTransform& guide = Rect("fireGuide", root, At({0.5f, 0}, {0.5f, 0.5f}, {60, 560}, {600, 420}));
    // The pivot is the fingertip within the sprite, so positions given to the hand place the
    // fingertip and not the middle of the picture.
    Img("hand", guide.transform(), At({0.5f, 0.5f}, {0.42f, 0.97f}, {0, 0}, {180, 220}), kWhite, sprites.hand);
    for (int i = 1; i <= 13; ++i) {
      // Points 1, 5, 9 and 13 are lowered to -46 and the others stay at 0, so the path starts and
      // ends on a tap.
      const float y = (i % 4 == 1) ? -46.f : 0.f;  // a tap, then a short rest
      Rect("path", guide.transform(), At({0.5f, 0.5f}, {0.5f, 0.5f}, {0, y}, {10, 10}));
    }
    // Made after the path so that the points keep child indexes 1 to 13. A radius of 60 on a 120
    // square gives a disc.
    Img("ring", guide.transform(), At({0.5f, 0.5f}, {0.5f, 0.5f}, {0, -30}, {120, 120}), Color(1, 1, 1, 0.35f), nullptr, 60);
    // The x of -60 cancels the guide's own offset of 60, which centres the words on the screen.
    Label("tap", guide.transform(), At({0.5f, 0.5f}, {0.5f, 0.5f}, {-60, 200}, {700, 110}), "TAP TO FIRE", 72, kWhite, 6);
    guide.gameObject().AddComponent<FireTutorial>();  // after its children: it reads the path
    ui.fireGuide = &guide.gameObject();
    Hide(guide);
  }

  void Tutorial(Transform& root) {
    // Centred 100 to the left, so that the hand's sweep (-200 to 400) is centred on the screen.
    RectTransform& set = Rect("tutorialSet", root, At({0.5f, 0}, {0.5f, 0.5f}, {-100, 820}, {700, 400}));
    Image& hint = Img("hint", set.transform(), Centre({100, 170}, {820, 120}), kPill, nullptr, 60);
    Label("text", hint.transform(), kFill, "SWIPE TO TURN THE GATES", 50, kWhite, 3);
    Img("swipe", set.transform(), Centre({100, -40}, {640, 70}), Color(1, 1, 1, 0.75f), sprites.swipe);
    // Pivoted on the fingertip again: the tip starts at y -80, just under the swipe mark, which
    // spans -75 to -5.
    Img("hand", set.transform(), At({0.5f, 0.5f}, {0.42f, 0.97f}, {100, -80}, {180, 220}), kWhite, sprites.hand)
        .gameObject()
        .AddComponent<TutorialHand>();
    // Left active, unlike the fire guide.
    ui.tutorialSet = &set.gameObject();
  }

  // The start screen says which stage is next.
  void StartStage(Transform& root) {
    const Vector2 size{440, 120};
    Image& badge = Img("startStageSet", root, At({0.5f, 1}, {0.5f, 0.5f}, {0, -250}, size), kPill, nullptr, 60);
    // The bottom margin of 4 lifts the text's centre by 2 units.
    ui.startStageText = &Label("stage", badge.transform(), Inset(0, 0, 4, 0), "STAGE 1", 70, kWhite, 6);
    ui.startStageSet = &badge.gameObject();
  }

  // Over everything: a white flash, clear and hidden until it flashes.
  void Flash(Transform& root) {
    // Takes no raycasts, so the buttons beneath it can still be pressed while it flashes.
    Image& flash = Img("flash", root, kFill, Color(1.f, 1.f, 0.96f, 0.f));
    ui.flashImage = &flash;
    Hide(flash);
  }

  // The cross-promotion tile: a promotion clip plays on its screen (the player on the tile's object
  // fills the screen's texture); the play mark below shows through until the first frame.
  void CrossPromotion(Transform& root) {
    Button& cp = Btn("cpIcon", root, At({1, 0.5f}, {1, 0.5f}, {-36, 330}, kCpSize), sprites.cpFace, nullptr);
    Img("play", cp.transform(), Centre({0, 6}, {110, 110}), kWhite, sprites.play);
    // Made after the play mark so that it covers it. The margin of 14 leaves a 222 unit screen
    // inside the 250 unit face, with the button's border still visible.
    engine::RawImage& screen = Rect("video", cp.transform(), Inset(14, 14, 14, 14)).gameObject().AddComponent<engine::RawImage>();
    auto& player = cp.gameObject().AddComponent<engine::VideoPlayer>();
    player.targetTexture = std::make_shared<engine::Texture>(kPromoClipSize, kPromoClipSize, 4);
    player.targetTexture->name = "cross-promotion video";
    // The player and the screen share one texture object; replacing it on one side means replacing
    // it on the other.
    screen.texture = player.targetTexture;
    Label("label", cp.transform(), At({0.5f, 0}, {0.5f, 1}, {0, -6}, {260, 56}), "NEW GAME", 34, kWhite, 4);
    ui.cpIcon = &cp.gameObject();
  }

  void Upgrade(Transform& root) {
    // Index 0 is the green face and index 1 the grey one, with which the button starts.
    ui.upgradeImgs = {sprites.upgradeOn, sprites.upgradeOff};
    Button& up = Btn("upgradeBtn", root, At({0.5f, 0}, {0.5f, 0}, {0, 300}, kUpgradeSize), ui.upgradeImgs[1], &UIManager::OnUpgradeBtn);
    Transform& t = up.transform();
    Img("ball", t, At({0, 0.5f}, {0, 0.5f}, {34, 14}, {150, 150}), kWhite, sprites.ball);
    Label("plus", t, At({0, 0.5f}, {0.5f, 0.5f}, {170, 62}, {100, 70}), "+1", 54, kWhite, 5);
    // Stretched over the button's upper half. On the 580 wide button the text's area is 320 wide
    // and centred at 405, so it runs from 245 to 565, clear of the "+1", whose area ends at 220.
    ui.upgradeLevelText = &Label("level", t, {{0, 0.5f}, {1, 1}, {0.5f, 0.5f}, {115, -14}, {-260, -10}}, "", 72, kWhite, 5);
    Text& cost = Label("cost", t, {{0, 0}, {1, 0.5f}, {0.5f, 0.5f}, {190, 26}, {-360, -10}}, "", 68, kGold, 5);
    // The price's area starts at 370 and the gem ends at 342, so aligning left keeps the gap at 28
    // units whatever the number of digits.
    cost.SetAlignment(TextAnchor::MiddleLeft);
    ui.upgradeCostText = &cost;
    Image& gem = Gem("costGem", t, At({0, 0}, {0.5f, 0.5f}, {300, 88}, {84, 84}));
    // While the price is empty, as it is at first, the gem's image is switched off.
    gem.gameObject().AddComponent<ShowWithText>().text = &cost;
    ui.upgradeBtn = &up.gameObject();
  }

  void Ending(Transform& root) {
    RectTransform& set = Rect("endingSet", root, kFill);
    Transform& t = set.transform();
    // Takes raycasts, so presses do not reach the screens beneath the ending. It is made first,
    // which leaves the ending's own buttons above it.
    Img("dim", t, kFill, Color(0.02f, 0.03f, 0.08f, 0.62f), nullptr, 0.f, true);
    ui.stageLevelText = &Label("stageLevel", t, At({0.5f, 1}, {0.5f, 0.5f}, {0, -300}, {760, 170}), "", 130, kWhite, 7);
    Image& rib = Img("ribbon", t, At({0.5f, 1}, {0.5f, 0.5f}, {0, -480}, kRibbonSize), kWhite, sprites.ribbon);
    Label("title", rib.transform(), Inset(0, 0, 14, 0), "STAGE CLEAR!", 88, kWhite, 6, {0.45f, 0.05f, 0.1f, 1});

    // The gem badge pops in with a bounce.
    Image& badge = Img("endingGem", t, Centre({0, 170}, {540, 180}), kPill, nullptr, 90);
    ui.endingGem = badge.GetComponent<RectTransform>();
    Gem("gem", badge.transform(), At({0, 0.5f}, {0, 0.5f}, {-6, 0}, {170, 170}));
    ui.stageGemText = &Label("stageGem", badge.transform(), Inset(160, 30, 0, 0), "0", 104, kWhite, 6);
    // The badge stays active but at zero scale, so it draws nothing until its scale is raised.
    badge.transform().SetLocalScale(Vector3(0.f));

    // Placed under the ending set, so hiding the set hides the offer too.
    RVOffer(t);

    Button& nb = Btn("nextBtn", t, Centre({0, -600}, kNextSize), sprites.next, &UIManager::OnNextBtn);
    Label("text", nb.transform(), Inset(0, 0, 10, 0), "CONTINUE", 64, kWhite, 5, {0.05f, 0.15f, 0.4f, 1});
    ui.nextBtn = nb.GetComponent<RectTransform>();
    // The button is both scaled to zero and inactive; both have to be undone before it can be seen
    // and pressed.
    nb.transform().SetLocalScale(Vector3(0.f));
    Hide(nb);

    ui.endingSet = &set.gameObject();
    Hide(set);
  }

  // The multiplier bar (zones by the arrow's anchored X: 1, 2, 3, 5, 3, 2, 1) and the button.
  void RVOffer(Transform& parent) {
    RectTransform& bar = Rect("rvSet", parent, Centre({0, -110}, {760, 110}));
    Img("frame", bar.transform(), kFill, kInk, nullptr, 30);
    struct Zone {
      float from, to;
      const char* label;
      Color color;
    };
    // Neighbouring zones share a bound and the row mirrors around 0. The table only paints the
    // bar: moving a bound here changes the picture, not the multiplier that is paid.
    const Zone zones[] = {{-350, -290, "x1", {0.90f, 0.28f, 0.30f, 1}}, {-290, -160, "x2", {0.98f, 0.56f, 0.18f, 1}},
                          {-160, -60, "x3", {0.98f, 0.82f, 0.22f, 1}},  {-60, 60, "x5", {0.32f, 0.84f, 0.36f, 1}},
                          {60, 160, "x3", {0.98f, 0.82f, 0.22f, 1}},    {160, 290, "x2", {0.98f, 0.56f, 0.18f, 1}},
                          {290, 350, "x1", {0.90f, 0.28f, 0.30f, 1}}};
    for (const Zone& z : zones) {
      // Taking 4 off each width leaves a gap of 4 between zones. The outer zones, 60 wide, become
      // 56 and get the smaller text; the middle one becomes 116.
      const float w = z.to - z.from - 4.f;
      Image& zone = Img("zone", bar.transform(), Centre({(z.from + z.to) * 0.5f, 0}, {w, 82}), z.color, nullptr, 14);
      Label("x", zone.transform(), kFill, z.label, w < 80.f ? 36.f : 46.f, kWhite, 4);
    }
    // Anchored to the middle of the bar, so an anchored X of 0 points at the x5 zone. The pivot
    // lets about 25 of the arrow's 84 units hang below the bar's top edge.
    Image& arrow = Img("arrow", bar.transform(), At({0.5f, 1}, {0.5f, 0.3f}, {0, 0}, {74, 84}), kWhite, sprites.arrowDown);
    ui.arrow = arrow.GetComponent<RectTransform>();
    ui.rvSet = &bar;
    Hide(bar);

    // A sibling of the bar and hidden by itself, so showing one does not show the other.
    Button& rv = Btn("rvBtn", parent, Centre({0, -340}, kRvSize), sprites.rv, &UIManager::OnRVBtn);
    Img("camera", rv.transform(), At({0, 0.5f}, {0, 0.5f}, {44, 10}, {120, 120}), kWhite, sprites.camera);
    Gem("gem", rv.transform(), At({0, 0.5f}, {0.5f, 0.5f}, {236, 10}, {100, 100}));
    ui.rvGemText = &Label("rvGem", rv.transform(), Inset(280, 30, 20, 0), "0", 100, kWhite, 6, {0.45f, 0.2f, 0.f, 1});
    ui.rvBtn = rv.GetComponent<RectTransform>();
    Hide(rv);
  }

  // Nothing here starts at zero scale or hidden by itself, so activating the set is enough to show
  // the whole screen.
  void Fail(Transform& root) {
    RectTransform& set = Rect("failSet", root, kFill);
    Transform& t = set.transform();
    Img("dim", t, kFill, Color(0.02f, 0.03f, 0.08f, 0.66f), nullptr, 0.f, true);
    Label("title", t, At({0.5f, 1}, {0.5f, 0.5f}, {0, -420}, {900, 200}), "FAILED", 170, {1.f, 0.36f, 0.34f, 1}, 8,
          {0.3f, 0.02f, 0.05f, 1});
    Label("reason", t, At({0.5f, 1}, {0.5f, 0.5f}, {0, -575}, {900, 90}), "No ball reached the goal", 54, kWhite, 3);
    Img("ball", t, Centre({0, 110}, {240, 240}), kWhite, sprites.greyBall);
    Button& retry = Btn("retryBtn", t, Centre({0, -220}, kRetrySize), sprites.retryFace, &UIManager::FailBtn);
    Img("icon", retry.transform(), At({0, 0.5f}, {0, 0.5f}, {50, 10}, {120, 120}), kWhite, sprites.retry);
    Label("text", retry.transform(), Inset(170, 40, 20, 0), "RETRY", 92, kWhite, 6, {0.04f, 0.3f, 0.08f, 1});
    ui.failSet = &set.gameObject();
    Hide(set);
  }

  void Options(Transform& root) {
    // The panel hangs below the option button: anchored Y 0 is open, 500 is above the screen.
    RectTransform& holder = Rect("optionRoot", root, At({0, 1}, {0, 1}, {40, -190}, {640, 300}));
    // The holder stays put and only the panel moves within it. At 500 the panel's top is 310 above
    // the screen's edge (-190 + 500) and its bottom 10 above, so it is wholly out of sight. It
    // takes raycasts so that presses between the switches do not fall through.
    Image& panel = Img("optionBody", holder.transform(), At({0, 1}, {0, 1}, {0, UIManager::kOptionClosedY}, {640, 300}),
                       Color(0.97f, 0.97f, 1.f, 0.97f), nullptr, 40, true);
    ui.optionBody = panel.GetComponent<RectTransform>();
    ui.audioBtn = &Switch(panel.transform(), "SOUND", -85, &UIManager::OnOffAudio);
    ui.hapticBtn = &Switch(panel.transform(), "VIBRATION", -215, &UIManager::OnOffHaptic);

    // Made after the panel, so the button is drawn over the panel as it slides past. The button
    // ends 170 below the screen's top and the open panel starts at 190.
    Button& opt = Btn("optionBtn", root, At({0, 1}, {0, 1}, {40, -40}, kOptionSize), sprites.optionFace, &UIManager::OnOptionBtn);
    Img("gear", opt.transform(), Centre({0, 6}, {96, 96}), kWhite, sprites.gear);
    ui.optionBtn = &opt.gameObject();
  }

  // Comes after the ending and fail screens, so their dimming layers do not darken the total.
  void Gems(Transform& root) {
    Ref<RectTransform> icon;
    Text& total = Counter("gemSet", root, At({1, 1}, {1, 1}, {-40, -45}, {380, 120}), sprites.gem, 140, 70, &icon);
    ui.totalGemText = &total;
    ui.gemSet = &total.transform().parent()->gameObject();
    // The counter's icon, not the pill, is the point the flying gems make for.
    ui.targetGem = icon;
  }

  // The icons that burst from the badge and fly to the counter: a ring around the badge centre.
  void GemIcons(Transform& root) {
    // The same centre as the ending's gem badge; the two positions have to be moved together.
    RectTransform& parent = Rect("gemEffectParent", root, Centre({0, 170}, {10, 10}));
    for (int i = 0; i < kHudGemIcons; ++i) {
      // Twelve steps of 30 degrees close the circle, so another kHudGemIcons needs another step.
      // Icon 0 sits at 0.3 radians and radius 120, about (115, 28) after the vertical squeeze of
      // 0.8.
      const float angle = 0.5236f * static_cast<float>(i) + 0.3f;  // 30 degrees apart
      const float radius = (i % 2 == 0) ? 120.f : 210.f;
      Image& g = Gem("gemEffect", parent.transform(),
                     Centre({radius * std::cos(angle), radius * 0.8f * std::sin(angle)}, {96, 96}));
      // Both the zero scale and the inactive state have to be undone before an icon shows.
      g.transform().SetLocalScale(Vector3(0.f));
      Hide(g);
    }
    ui.gemEffectParent = &parent;
  }
};

}  // namespace

HudSprites PaintHudSprites() {
  // Named after their use, so each is found on its own among the loaded assets.
  auto Named = [](TexturePtr t, const char* name) {
    // The name is stored on the texture itself, so one texture used for two entries would keep
    // only the last name.
    t->name = std::string("hud/") + name;
    return t;
  };
  HudSprites s;
  // The gem is shown at sizes from 84 to 170 units, so its 160 texels get scaled; the hand and the
  // switches are painted at exactly the size of their rectangles.
  s.gem = Named(hud::GemSprite(160), "gem");
  s.ball = Named(hud::BallSprite(160, kBall), "ball");
  s.greyBall = Named(hud::BallSprite(240, kGrey), "greyBall");
  s.hand = Named(hud::HandSprite(180, 220), "hand");
  s.switchOff = Named(hud::ToggleSprite(kSwitchW, kSwitchH, false), "switchOff");
  s.switchOn = Named(hud::ToggleSprite(kSwitchW, kSwitchH, true), "switchOn");
  s.reticle = Named(hud::ReticleSprite(150), "reticle");
  s.swipe = Named(hud::SwipeSprite(640, 70), "swipe");
  s.play = Named(hud::PlaySprite(110), "play");
  s.arrowDown = Named(hud::ArrowDownSprite(74, 84), "arrowDown");
  s.camera = Named(hud::CameraSprite(120), "camera");
  s.retry = Named(hud::RetrySprite(120), "retry");
  s.gear = Named(hud::GearSprite(96), "gear");
  s.cpFace = Named(Face(kCpSize, kPurple), "cpFace");
  s.upgradeOn = Named(Face(kUpgradeSize, kGreen), "upgradeOn");
  s.upgradeOff = Named(Face(kUpgradeSize, kGrey), "upgradeOff");
  s.ribbon = Named(Face(kRibbonSize, kRibbon), "ribbon");
  s.next = Named(Face(kNextSize, kBlue), "next");
  s.rv = Named(Face(kRvSize, kOrange), "rv");
  s.retryFace = Named(Face(kRetrySize, kGreen), "retryFace");
  s.optionFace = Named(Face(kOptionSize, kBlue), "optionFace");
  return s;
}

// The list is written by hand, so a texture added to the struct must be added here as well. The
// pointers are copied and share the textures with the struct.
std::vector<TexturePtr> HudSprites::all() const {
  return {gem,    ball,      greyBall, hand,   switchOff, switchOn,   reticle, swipe, play,      arrowDown,  camera,
          retry,  gear,      cpFace,   upgradeOn, upgradeOff, ribbon, next,    rv,    retryFace, optionFace};
}

// The painted set is a temporary that ends with this statement. That is enough, because the images
// and the UIManager get their own copies of the texture pointers.
UIManager& BuildHud(Transform* aimTarget) { return BuildHud(PaintHudSprites(), aimTarget); }

UIManager& BuildHud(const HudSprites& sprites, Transform* aimTarget) {
  Canvas& canvas = CreateCanvas("HUD", 0);
  UIManager& ui = canvas.gameObject().AddComponent<UIManager>();
  // May be null; it is passed on as it is.
  ui.target = aimTarget;
  Builder b{ui, sprites};
  Transform& root = canvas.transform();
  // Drawing order, bottom to top.
  b.Reticle(root);
  b.CannonHud(root);
  b.Tutorial(root);
  b.StartStage(root);
  b.CrossPromotion(root);
  b.Upgrade(root);
  b.Ending(root);
  b.Fail(root);
  b.Options(root);
  b.Gems(root);
  b.GemIcons(root);
  b.Flash(root);
  return ui;
}

}  // namespace ballgate
