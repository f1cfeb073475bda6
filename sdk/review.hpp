#pragma once
// Stand-in for the phone's in-app review API.
//
// `RequestReviewFlow()` completes a few frames later (Settings::requestFrames) with error code 0
// and a review info, or with the forced error code (Settings::forcedError) and none.
// `LaunchReviewFlow(info)` shows a modal card on the SDK overlay ("Enjoying Ballgate?", five
// stars and "Not now") and completes when the card closes: at once on "Not now", 0.8 s of real
// time after a star (the chosen stars light up and the card thanks the player). A launch with an
// info that no successful request gave, or while a card is already up, completes at once and
// shows nothing, as the store's quota would. Both operations can be awaited by a routine.
#include <cstdint>

#include "engine/ui/button.hpp"

namespace review {

enum class ReviewErrorCode : int { NoError = 0, PlayStoreNotFound = 1, ErrorRequestingFlow = 2, ErrorLaunchingFlow = 3 };

// The desktop stand-in's own knobs.
struct Settings {
  int requestFrames = 3;
  int forcedError = 0;  // 0: requests succeed
};

struct ReviewInfo {
  std::uint64_t token = 0;  // 0: none
};

class RequestFlowOperation {
 public:
  bool isDone() const;
  ReviewErrorCode Error() const;
  ReviewInfo GetResult() const { return Error() == ReviewErrorCode::NoError ? info_ : ReviewInfo{}; }

 private:
  friend class ReviewManager;
  std::uint64_t readyFrame_ = 0;
  ReviewErrorCode error_ = ReviewErrorCode::NoError;
  ReviewInfo info_;
  bool started_ = false;
};

class LaunchFlowOperation {
 public:
  bool isDone() const;

 private:
  friend class ReviewManager;
  std::uint64_t card_ = 0;  // the showing the launch waits for; 0 completes at once
  bool started_ = false;
};

// One review manager per request; the operations live in it.
class ReviewManager {
 public:
  RequestFlowOperation& RequestReviewFlow();
  LaunchFlowOperation& LaunchReviewFlow(const ReviewInfo& info);

  static Settings& settings();
  // The card's buttons while it is shown (null otherwise), for players' stand-ins (the autoplay bot).
  static engine::Button* NotNowButton();
  static engine::Button* StarButton(int stars);  // 1..5
  static bool CardShown();

 private:
  RequestFlowOperation request_;
  LaunchFlowOperation launch_;
};

}  // namespace review
