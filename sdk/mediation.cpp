/*
 * Simulates an ad network: loads, full-screen cards, a banner and the events they raise. The
 * static calls find the MediationHost of the running engine and change its units or its card; what
 * happens is queued as events. Each Update completes a pending initialisation, steps loads and
 * banner refreshes, steps the card, then delivers the queue. A full-screen ad is used up by its
 * show, while a banner keeps its ad and reloads on a timer. The key must be set before
 * initialising, and full-screen loads asked for earlier than that are dropped.
 */
#include "sdk/mediation.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <utility>
#include <vector>

#include "engine/core/engine.hpp"
#include "sdk/host.hpp"
#include "sdk/test_ad_cards.hpp"

namespace mediation {

using engine::Log;
using engine::Time;

namespace {

constexpr std::size_t kKeyLength = 86;

bool ValidKey(std::string_view key) {
  if (key.size() != kKeyLength) return false;
  return std::all_of(key.begin(), key.end(), [](char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '-' || ch == '_';
  });
}

std::string_view FormatLabel(AdFormat f) {
  switch (f) {
    case AdFormat::Interstitial: return "INTER";
    case AdFormat::Rewarded: return "REWARDED";
    case AdFormat::Banner: return "BANNER";
  }
  return "";
}

// One ad unit of one format: at most one ad cached, at most one load under way.
struct Unit {
  AdFormat format = AdFormat::Interstitial;
  std::string id;
  bool loading = false;
  // Real time at which the load ends; it has a meaning only while loading is true.
  double loadDue = 0;
  // A full-screen show clears this; a banner keeps it set while its ad is displayed, and also
  // through a refresh.
  bool ready = false;
  AdInfo ad;
  // Banner only.
  bool created = false;
  bool visible = false;  // asked to be shown
  // Differs from visible while a banner has been asked for but its first ad has not arrived.
  bool onScreen = false;
  BannerPosition position = BannerPosition::BottomCenter;
  // Real time of the next reload or retry; 0 means that none is scheduled.
  double refreshDue = 0;
};

enum class Kind : std::uint8_t { Initialized, Loaded, LoadFailed, Displayed, DisplayFailed, Clicked, Hidden, Reward, Revenue };

// Holds copies of the texts, so the unit may load another ad before the event is delivered.
struct Pending {
  Kind kind = Kind::Initialized;
  AdFormat format = AdFormat::Interstitial;
  std::string unit;
  AdInfo ad;
  ErrorInfo error;
};

// Texts of a unit or an event get this much room when the SDK starts, so what it does during play
// (loads, shows, their events) copies ad unit ids and network names without allocating.
constexpr std::size_t kTextRoom = 64;
// Starting sizes, not limits: the vectors grow when full, but a slot added later has no text room
// reserved.
constexpr std::size_t kUnits = 8;    // ad units a game uses
constexpr std::size_t kEvents = 32;  // events raised in one frame

void Reserve(AdInfo& ad) {
  ad.adUnitIdentifier.reserve(kTextRoom);
  ad.networkName.reserve(kTextRoom);
  ad.placement.reserve(kTextRoom);
  ad.adFormat.reserve(kTextRoom);
}

}  // namespace

// The SDK of one run, on the stand-ins' object (sdk/host.hpp).
class MediationHost final : public engine::Behaviour {
 public:
  MediationHost() {
    Reseed();
    // Deliver swaps these two buffers, so both need the same slots and text room; preparing only
    // one would bring allocations back after the first swap.
    for (auto* events : {&queue_, &delivering_}) {
      events->resize(kEvents);
      for (Pending& p : *events) {
        p.unit.reserve(kTextRoom);
        p.error.message.reserve(kTextRoom);
        Reserve(p.ad);
      }
    }
    units_.resize(kUnits);
    for (Unit& u : units_) {
      u.id.reserve(kTextRoom);
      Reserve(u.ad);
    }
    for (auto* text : {&showUnit_, &bannerUnit_}) text->reserve(kTextRoom);
    Reserve(showAd_);
    Reserve(scratch_);
    // The card callbacks hold a Ref and test it before use, so a tap that comes after this
    // component is gone does nothing.
    engine::Ref<MediationHost> self(this);
    cards_.Build([self] { if (auto* h = self.get()) h->CloseFullscreen(); },
                 [self] { if (auto* h = self.get()) h->ClickFullscreen(); },
                 [self] { if (auto* h = self.get()) h->ClickBanner(); });
  }

  void Update() override {
    const double now = Time::realtimeSinceStartup;
    if (initPending_) {
      initPending_ = false;
      initialized_ = true;
      // Queued before the units are stepped, so handlers hear of the initialisation before any
      // load result from the same frame.
      Queue(Kind::Initialized, AdFormat::Interstitial, {}, nullptr);
      for (Unit& u : Units()) {
        // CreateBanner cannot load before initialisation, so banners made earlier start their load
        // here.
        if (u.format == AdFormat::Banner && u.created && !u.loading && !u.ready) StartLoad(u);
      }
    }
    // No handler runs inside these loops. That matters because a handler may add a unit, which can
    // reallocate units_ and leave the span dangling.
    for (Unit& u : Units()) StepUnit(u, now);
    StepFullscreen(now);
    // Last, so that handlers see the units and the card already stepped for this frame.
    Deliver();
  }

  // --- set-up ---
  TestNetworkSettings settings;
  std::string key, userId, disabledReason;
  bool consent = false;
  AdStats stats;
  int dataProcessingCalls = 0;
  std::string dataProcessingOptions;

  void Reseed() {
    // A seed set to 0 still counts as set; only an absent one falls back to the game's seed. The
    // same seed restarts the same sequence of draws.
    std::uint64_t seed = settings.seed ? *settings.seed : engine::Random::seed() ^ 0xad5eedULL;
    stream_.Seed(seed);
  }

  void Initialize() {
    // A repeated call is ignored, but a refused one leaves no mark: after a bad key, a call with a
    // valid key can still succeed.
    if (initialized_ || initPending_) return;
    if (!disabledReason.empty()) {
      Log::Error("Mediation SDK: ads are off in this run (" + disabledReason + ")");
      return;
    }
    if (!ValidKey(key)) {
      Log::Error("Mediation SDK: the SDK key is missing or malformed (86 letters, digits, '-' or '_' expected); "
                 "the SDK stays uninitialised");
      return;
    }
    initPending_ = true;
  }
  bool initialized() const { return initialized_; }
  void ExpireAds() {
    for (Unit& u : Units()) {
      // Banners keep their ads. A load already under way is not cancelled and can make its unit
      // ready again.
      if (u.format != AdFormat::Banner) u.ready = false;
    }
  }

  // --- loads ---
  void Load(AdFormat format, std::string_view id) {
    if (!initialized_ || id.empty()) return;
    Unit& u = UnitFor(format, id);
    // At most one ad is cached per unit, so asking again while loading or ready changes nothing
    // and is not counted as a request.
    if (u.loading || u.ready) return;
    StartLoad(u);
  }
  bool Ready(AdFormat format, std::string_view id) {
    const Unit* u = Find(format, id);
    return initialized_ && u && u->ready;
  }

  // --- full-screen shows ---
  void Show(AdFormat format, std::string_view id, std::string_view placement) {
    Unit* u = Find(format, id);
    // A working copy, so that the placement of this show is not written into the cached ad;
    // reusing the member keeps its text room.
    AdInfo& ad = scratch_;
    if (u && u->ready) {
      ad = u->ad;
    } else {
      Blank(ad, format, id);
    }
    ad.placement.assign(placement);
    if (!initialized_ || !u || !u->ready) {
      ++stats.displayFailures;
      Queue(Kind::DisplayFailed, format, id, &ad, kErrorNotReady, "No ad is ready for this unit");
      return;
    }
    // Checked before the ad is used up: a show refused because another card is open leaves this
    // unit ready for a later try.
    if (showing_) {
      ++stats.displayFailures;
      Queue(Kind::DisplayFailed, format, id, &ad, kErrorDisplayFailed, "Another full-screen ad is on screen");
      return;
    }
    u->ready = false;  // a show uses the cached ad up, whether or not it displays
    if (Chance(settings.displayFailure)) {
      ++stats.displayFailures;
      Queue(Kind::DisplayFailed, format, id, &ad, kErrorDisplayFailed, "The test network failed to display the ad");
      return;
    }
    showing_ = true;
    showFormat_ = format;
    showUnit_.assign(id);
    // Kept apart from the unit, whose ad may be overwritten by a new load while this card is still
    // open.
    showAd_ = ad;
    showSince_ = Time::realtimeSinceStartup;
    rewarded_ = false;
    cards_.Open(format, ad);
    if (format == AdFormat::Interstitial) ++stats.interstitialImpressions;
    if (format == AdFormat::Rewarded) ++stats.rewardedImpressions;
    // Revenue is earned when the card opens, so closing a rewarded ad early still counts it.
    stats.revenueUSD += ad.revenue;
    Queue(Kind::Displayed, format, id, &ad);
    Queue(Kind::Revenue, format, id, &ad);
  }

  void CloseFullscreen() {
    if (!showing_) return;
    const double elapsed = Time::realtimeSinceStartup - showSince_;
    const double closeAfter = showFormat_ == AdFormat::Rewarded ? kRewardedCloseAfter : kInterstitialCloseAfter;
    // The margin absorbs rounding in the subtraction. A rewarded card closed at 2 s passes this
    // check (1 s needed) but ends before the 5 s reward, so only Hidden is queued.
    if (elapsed + 1e-6 < closeAfter) return;  // the button is not there yet
    showing_ = false;
    cards_.Close();
    Queue(Kind::Hidden, showFormat_, showUnit_, &showAd_);
  }
  void ClickFullscreen() {
    if (showing_) Queue(Kind::Clicked, showFormat_, showUnit_, &showAd_);
  }

  // --- banner ---
  void CreateBanner(std::string_view id, BannerPosition position) {
    if (id.empty()) return;
    Unit& u = UnitFor(AdFormat::Banner, id);
    u.created = true;
    u.position = position;
    // Before initialisation the banner is only recorded, and Update starts its load later. On a
    // repeated call the new position applies the next time the banner is put on screen.
    if (initialized_ && !u.loading && !u.ready) StartLoad(u);
  }
  void SetBannerVisible(std::string_view id, bool visible) {
    Unit* u = Find(AdFormat::Banner, id);
    if (!u || !u->created) return;
    // Remembered even when no ad is ready; FinishLoad reads it and puts the banner up as soon as
    // one arrives.
    u->visible = visible;
    if (!visible && u->onScreen) {
      u->onScreen = false;
      // bannerUnit_ names the unit last put on the bar, so hiding another unit must not take that
      // one down.
      if (bannerUnit_ == u->id) cards_.HideBanner();
    }
    // Showing a hidden banner again reuses its cached ad at once and counts a new impression with
    // its revenue.
    if (visible && u->ready && !u->onScreen) PutBannerOnScreen(*u, Time::realtimeSinceStartup);
  }
  void ClickBanner() {
    for (Unit& u : Units()) {
      if (u.format == AdFormat::Banner && u.onScreen) Queue(Kind::Clicked, AdFormat::Banner, u.id, &u.ad);
    }
  }

  bool showing() const { return showing_; }
  bool rewardShown() const { return showing_ && showFormat_ == AdFormat::Rewarded && rewarded_; }
  AdFormat showingFormat() const { return showFormat_; }
  detail::TestAdCards& cards() { return cards_; }

 private:
  std::span<Unit> Units() { return {units_.data(), unitCount_}; }
  // A new unit takes the next slot made at the start (a game with more units than that grows).
  Unit& UnitFor(AdFormat format, std::string_view id) {
    // Format and id together name a unit, so one id used for two formats gives two separate units.
    if (Unit* u = Find(format, id)) return *u;
    // Growing may move every unit, so a Unit reference or pointer must not be kept across a call
    // that can add one.
    if (unitCount_ == units_.size()) units_.emplace_back();
    Unit& u = units_[unitCount_++];
    u.format = format;
    u.id.assign(id);
    return u;
  }
  Unit* Find(AdFormat format, std::string_view id) {
    for (Unit& u : Units()) {
      if (u.format == format && u.id == id) return &u;
    }
    return nullptr;
  }

  // An ad of the test network for the unit, written over `ad` (its room kept).
  void Blank(AdInfo& ad, AdFormat format, std::string_view id) const {
    ad.revenue = 0;
    ad.adUnitIdentifier.assign(id);
    ad.networkName.assign(settings.networkName);
    ad.placement.clear();
    ad.adFormat.assign(FormatLabel(format));
  }

  bool Chance(double p) {
    // Written as a negation so that NaN also counts as no chance. At or beyond 0 and 1 nothing is
    // drawn, so moving a setting to such a value shifts the draws that follow.
    if (!(p > 0.0)) return false;
    if (p >= 1.0) return true;
    // Dividing by 2^32 keeps a 32-bit draw below 1: p = 0.9 succeeds for draws up to 3865470566.
    return static_cast<double>(stream_.NextUInt()) / 4294967296.0 < p;
  }

  void StartLoad(Unit& u) {
    ++stats.loadRequests;
    u.loading = true;
    // The due time is fixed here, so changing loadSeconds later does not move a load under way. A
    // negative setting counts as no wait.
    u.loadDue = Time::realtimeSinceStartup + std::max(0.0, settings.loadSeconds);
  }

  void StepUnit(Unit& u, double now) {
    if (u.loading && now + 1e-6 >= u.loadDue) FinishLoad(u, now);
    // From here on only banners matter. With the defaults, one shown at 10 s is due at 40 s, its
    // new ad arrives at 41.5 s and the next refresh is due at 71.5 s.
    if (u.format != AdFormat::Banner || !u.created || u.loading || u.refreshDue <= 0 || now + 1e-6 < u.refreshDue) return;
    // Cleared first, so a hidden banner that still has its ad stops reloading; showing it again
    // sets a new time.
    u.refreshDue = 0;
    // A banner on screen refreshes (its last ad stays until the next arrives); one without an ad
    // tries again.
    if (u.onScreen || !u.ready) StartLoad(u);
  }

  void FinishLoad(Unit& u, double now) {
    u.loading = false;
    if (Chance(settings.fill)) {
      u.ready = true;
      Blank(u.ad, u.format, u.id);
      // Ordering the two limits lets the settings be given either way round.
      const double lo = std::min(settings.revenueMin, settings.revenueMax);
      const double hi = std::max(settings.revenueMin, settings.revenueMax);
      // Divides by 2^32 - 1, unlike Chance, so the largest 32-bit draw reaches the upper limit
      // exactly. Between 0.002 and 0.02, a draw halfway gives 0.011.
      u.ad.revenue = lo + (hi - lo) * (static_cast<double>(stream_.NextUInt()) / 4294967295.0);
      Queue(Kind::Loaded, u.format, u.id, &u.ad);
      if (u.format == AdFormat::Banner && u.visible) PutBannerOnScreen(u, now);
    } else {
      ++stats.loadFailures;
      Queue(Kind::LoadFailed, u.format, u.id, nullptr, kErrorNoFill, "No Fill");
      // Only a banner retries by itself; a full-screen unit stays empty until the game asks for
      // another load. A failed refresh leaves ready and onScreen as they were, so the old ad
      // remains.
      if (u.format == AdFormat::Banner) u.refreshDue = now + settings.bannerRefreshSeconds;
    }
  }

  void PutBannerOnScreen(Unit& u, double now) {
    u.onScreen = true;
    bannerUnit_.assign(u.id);
    // Every showing restarts the refresh wait, whether it comes from a new ad or from a request to
    // show the banner.
    u.refreshDue = now + settings.bannerRefreshSeconds;
    cards_.ShowBanner(u.ad, u.position);
    ++stats.bannerImpressions;
    stats.revenueUSD += u.ad.revenue;
    Queue(Kind::Revenue, AdFormat::Banner, u.id, &u.ad);
  }

  void StepFullscreen(double now) {
    if (!showing_) return;
    const double elapsed = now - showSince_;
    // rewarded_ limits the grant to one per show, since this condition would otherwise hold in
    // every later frame. The card stays open until it is closed, so Reward is queued before
    // Hidden.
    if (showFormat_ == AdFormat::Rewarded && !rewarded_ && elapsed + 1e-6 >= kRewardedSeconds) {
      rewarded_ = true;
      ++stats.rewardsGranted;
      Queue(Kind::Reward, AdFormat::Rewarded, showUnit_, &showAd_);
    }
    cards_.Tick(elapsed, rewarded_);
  }

  // Into the next slot of the queue, its texts written over the last event's (without `ad`, an
  // empty one).
  void Queue(Kind kind, AdFormat format, std::string_view unit, const AdInfo* ad, int code = 0,
             std::string_view message = {}) {
    // Slots past queued_ hold old events, so every field must be written again below, the error
    // included.
    if (queued_ == queue_.size()) queue_.emplace_back();
    Pending& p = queue_[queued_++];
    p.kind = kind;
    p.format = format;
    p.unit.assign(unit);
    if (ad) {
      p.ad = *ad;
    } else {
      p.ad.revenue = 0;
      for (std::string* text : {&p.ad.adUnitIdentifier, &p.ad.networkName, &p.ad.placement, &p.ad.adFormat}) text->clear();
    }
    p.error.code = code;
    p.error.message.assign(message);
  }

  // Raises what is queued, in order; what the handlers queue meanwhile follows in the same pass.
  void Deliver() {
    while (queued_ > 0) {
      // Handlers may call the SDK, which queues into queue_ while delivering_ is being read.
      // Without the swap, a growing queue could move the event being raised.
      delivering_.swap(queue_);
      // Reset before raising, so new events start at slot 0. If a handler of the first round shows
      // an ad, its Displayed and Revenue form the second round; the loop ends when a round queues
      // nothing.
      const std::size_t n = std::exchange(queued_, 0);
      for (std::size_t i = 0; i < n; ++i) Raise(delivering_[i]);
    }
  }

  static void Raise(const Pending& p) {
    // Points into the event's own slot, which handlers do not overwrite because they queue into
    // the other buffer.
    const std::string_view id = p.unit;
    switch (p.kind) {
      case Kind::Initialized: AdEvents::SdkInitialized().Raise(SdkConfiguration{true, "US"}); return;
      case Kind::Loaded: ForFormat(p.format, AdEvents::InterstitialLoaded(), AdEvents::RewardedLoaded(), AdEvents::BannerLoaded()).Raise(id, p.ad); return;
      case Kind::LoadFailed: ForFormat(p.format, AdEvents::InterstitialLoadFailed(), AdEvents::RewardedLoadFailed(), AdEvents::BannerLoadFailed()).Raise(id, p.error); return;
      case Kind::Displayed:
        (p.format == AdFormat::Rewarded ? AdEvents::RewardedDisplayed() : AdEvents::InterstitialDisplayed()).Raise(id, p.ad);
        return;
      case Kind::DisplayFailed:
        (p.format == AdFormat::Rewarded ? AdEvents::RewardedDisplayFailed() : AdEvents::InterstitialDisplayFailed()).Raise(id, p.error, p.ad);
        return;
      case Kind::Clicked: ForFormat(p.format, AdEvents::InterstitialClicked(), AdEvents::RewardedClicked(), AdEvents::BannerClicked()).Raise(id, p.ad); return;
      case Kind::Hidden:
        (p.format == AdFormat::Rewarded ? AdEvents::RewardedHidden() : AdEvents::InterstitialHidden()).Raise(id, p.ad);
        return;
      case Kind::Reward: AdEvents::RewardedReceivedReward().Raise(id, Reward{"Test reward", 1}, p.ad); return;
      case Kind::Revenue: ForFormat(p.format, AdEvents::InterstitialRevenuePaid(), AdEvents::RewardedRevenuePaid(), AdEvents::BannerRevenuePaid()).Raise(id, p.ad); return;
    }
  }

  template <class E>
  static E& ForFormat(AdFormat f, E& interstitial, E& rewarded, E& banner) {
    // Returns a reference to the caller's event object; all three must have the same type, so the
    // events of one kind share their arguments.
    return f == AdFormat::Interstitial ? interstitial : f == AdFormat::Rewarded ? rewarded : banner;
  }

  engine::RandomStream stream_;
  bool initPending_ = false;
  bool initialized_ = false;
  std::vector<Unit> units_;  // the first unitCount_ are in use
  std::size_t unitCount_ = 0;
  std::vector<Pending> queue_, delivering_;  // slots, reused; the first queued_ of queue_ wait
  std::size_t queued_ = 0;
  detail::TestAdCards cards_;
  bool showing_ = false;
  AdFormat showFormat_ = AdFormat::Interstitial;
  // The unit of the open card, and the unit last put on the banner bar.
  std::string showUnit_, bannerUnit_;
  AdInfo showAd_, scratch_;
  double showSince_ = 0;
  bool rewarded_ = false;
};

namespace {
// Adds the component on first use, so even a getter creates it when an engine is running. Callers
// must test for null.
MediationHost* Host() { return sdk::HostPart<MediationHost>(); }
// These two live as long as the program, so getters that return a reference have something to
// refer to without an engine.
const TestNetworkSettings kDefaults;
const std::string kNone;
}  // namespace

void MediationSdk::Configure(const TestNetworkSettings& settings) {
  if (MediationHost* h = Host()) {
    h->settings = settings;
    // Must follow the assignment, because the seed is read from the new settings.
    h->Reseed();
  }
}
const TestNetworkSettings& MediationSdk::settings() {
  MediationHost* h = Host();
  return h ? h->settings : kDefaults;
}
void MediationSdk::Disable(std::string_view reason) {
  // A non-empty reason is what switches ads off, so an empty one is replaced. It is read only when
  // initialising and does not stop an SDK already running.
  if (MediationHost* h = Host()) h->disabledReason.assign(reason.empty() ? "disabled" : reason);
}
void MediationSdk::SetSdkKey(std::string_view key) {
  if (MediationHost* h = Host()) h->key.assign(key);
}
void MediationSdk::SetUserId(std::string_view userId) {
  if (MediationHost* h = Host()) h->userId.assign(userId);
}
const std::string& MediationSdk::userId() {
  MediationHost* h = Host();
  return h ? h->userId : kNone;
}
void MediationSdk::SetHasUserConsent(bool consent) {
  // Stored for hasUserConsent only; loads and shows do not depend on it.
  if (MediationHost* h = Host()) h->consent = consent;
}
bool MediationSdk::hasUserConsent() {
  MediationHost* h = Host();
  return h && h->consent;
}
void MediationSdk::InitializeSdk() {
  if (MediationHost* h = Host()) h->Initialize();
}
bool MediationSdk::IsInitialized() {
  MediationHost* h = Host();
  return h && h->initialized();
}

void MediationSdk::ExpireLoadedAds() {
  if (MediationHost* h = Host()) h->ExpireAds();
}

void MediationSdk::LoadInterstitial(std::string_view adUnitId) {
  if (MediationHost* h = Host()) h->Load(AdFormat::Interstitial, adUnitId);
}
bool MediationSdk::IsInterstitialReady(std::string_view adUnitId) {
  MediationHost* h = Host();
  return h && h->Ready(AdFormat::Interstitial, adUnitId);
}
void MediationSdk::ShowInterstitial(std::string_view adUnitId, std::string_view placement, std::string_view /*customData*/) {
  if (MediationHost* h = Host()) h->Show(AdFormat::Interstitial, adUnitId, placement);
}
void MediationSdk::LoadRewardedAd(std::string_view adUnitId) {
  if (MediationHost* h = Host()) h->Load(AdFormat::Rewarded, adUnitId);
}
bool MediationSdk::IsRewardedAdReady(std::string_view adUnitId) {
  MediationHost* h = Host();
  return h && h->Ready(AdFormat::Rewarded, adUnitId);
}
void MediationSdk::ShowRewardedAd(std::string_view adUnitId, std::string_view placement, std::string_view /*customData*/) {
  if (MediationHost* h = Host()) h->Show(AdFormat::Rewarded, adUnitId, placement);
}

void MediationSdk::CreateBanner(std::string_view adUnitId, BannerPosition position) {
  if (MediationHost* h = Host()) h->CreateBanner(adUnitId, position);
}
void MediationSdk::ShowBanner(std::string_view adUnitId) {
  if (MediationHost* h = Host()) h->SetBannerVisible(adUnitId, true);
}
void MediationSdk::HideBanner(std::string_view adUnitId) {
  if (MediationHost* h = Host()) h->SetBannerVisible(adUnitId, false);
}

bool MediationSdk::IsShowingFullscreenAd() {
  MediationHost* h = Host();
  return h && h->showing();
}
std::optional<AdFormat> MediationSdk::showingFormat() {
  MediationHost* h = Host();
  // The host keeps the format of the last card after it closes, so it must not be returned unless
  // one is showing.
  if (!h || !h->showing()) return std::nullopt;
  return h->showingFormat();
}
engine::Button* MediationSdk::closeButton() {
  MediationHost* h = Host();
  return h ? h->cards().closeButton() : nullptr;
}
bool MediationSdk::rewardShown() {
  MediationHost* h = Host();
  return h && h->rewardShown();
}
engine::RectTransform* MediationSdk::bannerOnScreen() {
  MediationHost* h = Host();
  return h ? h->cards().bannerOnScreen() : nullptr;
}
AdStats MediationSdk::stats() {
  MediationHost* h = Host();
  // A copy, so the caller holds a snapshot that later ads do not change.
  return h ? h->stats : AdStats{};
}

void MediatedNetworkSettings::SetDataProcessingOptions(std::initializer_list<std::string_view> options) {
  MediationHost* h = Host();
  if (!h) return;
  // Counts the call even when the list is empty; only the options of the latest call are kept.
  ++h->dataProcessingCalls;
  h->dataProcessingOptions.clear();
  for (std::string_view o : options) {
    // The comma depends on the text so far, not on the position: "a" and "b" give "a,b", while an
    // empty first option adds no comma.
    if (!h->dataProcessingOptions.empty()) h->dataProcessingOptions += ",";
    h->dataProcessingOptions.append(o);
  }
}
int MediatedNetworkSettings::dataProcessingCalls() {
  MediationHost* h = Host();
  return h ? h->dataProcessingCalls : 0;
}
const std::string& MediatedNetworkSettings::lastDataProcessingOptions() {
  MediationHost* h = Host();
  return h ? h->dataProcessingOptions : kNone;
}

}  // namespace mediation
