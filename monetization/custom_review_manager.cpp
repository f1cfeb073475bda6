/*
 * Requests a store review flow and launches it in a routine, counting requests and launches
 * separately.
 */
#include "monetization/custom_review_manager.hpp"

#include "sdk/review.hpp"

namespace ballgate {

void CustomReviewManager::StoreReview() {
  ++reviewRequests;
  StartRoutine(requireRate());
}

Routine CustomReviewManager::requireRate() {
  // Lives in the routine's frame, so it lasts across both waits.
  review::ReviewManager manager;
  review::RequestFlowOperation& request = manager.RequestReviewFlow();
  co_await request;
  if (request.Error() != review::ReviewErrorCode::NoError) co_return;
  review::LaunchFlowOperation& launch = manager.LaunchReviewFlow(request.GetResult());
  // Counts launches, not reviews given; a failed request never gets here.
  ++reviewPrompts;
  co_await launch;
}

}  // namespace ballgate
