#include "sdk/ad_events.hpp"

#include <algorithm>

namespace mediation {

void AdEvent::Add(engine::Object& owner, AdHandler handler) {
  Prune();
  entries_.push_back({engine::Ref<engine::Object>(owner), std::move(handler)});
}

void AdEvent::Raise(std::string_view adUnitId, const AdInfo& adInfo) {
  ++raising_;
  const std::size_t n = entries_.size();
  for (std::size_t i = 0; i < n && i < entries_.size(); ++i) {
    if (!entries_[i].owner) continue;
    AdHandler fn = entries_[i].handler;  // a copy: the handler may add to this event
    fn(adUnitId, adInfo);
  }
  --raising_;
  Prune();
}

void AdEvent::Prune() {
  if (raising_ > 0) return;
  std::erase_if(entries_, [](const Entry& e) { return !e.owner; });
}

AdEvent& AdEvents::InterstitialDisplayed() {
  static AdEvent event;
  return event;
}

AdEvent& AdEvents::InterstitialHidden() {
  static AdEvent event;
  return event;
}

AdEvent& AdEvents::RewardedHidden() {
  static AdEvent event;
  return event;
}

AdEvent& AdEvents::InterstitialRevenuePaid() {
  static AdEvent event;
  return event;
}

AdEvent& AdEvents::RewardedRevenuePaid() {
  static AdEvent event;
  return event;
}

AdEvent& AdEvents::BannerRevenuePaid() {
  static AdEvent event;
  return event;
}

}  // namespace mediation
