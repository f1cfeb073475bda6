/*
 * Posts the access report and keeps the preference that marks a day as done. Access() decides
 * whether to send, CreateFormAndPostV2() builds the body and PostAccessV2() sends it.
 * onWebRequestComplete() then stores today's date, schedules PostAccessV2() again or gives up. The
 * request is kept between retries. The request and delay callbacks hold the object weakly, so one
 * that fires after its destruction does nothing.
 */
#include "analytics/accessor.hpp"

#include <cstdio>

#include "analytics/identifier.hpp"
#include "analytics/orbitel.hpp"
#include "engine/core/application.hpp"
#include "engine/core/date_time.hpp"
#include "engine/core/delay.hpp"
#include "engine/core/json_writer.hpp"
#include "engine/core/log.hpp"
#include "engine/core/prefs.hpp"
#include "engine/net/web_request.hpp"

namespace Quillon {

namespace {
bool OnDevice() {
  const auto p = engine::Application::platform();
  return p == engine::RuntimePlatform::Android || p == engine::RuntimePlatform::IPhonePlayer;
}

// An override wins on every platform. Trailing slashes are dropped because kPath starts with one:
// a base ending in "/v1//" becomes "/v1/client/access".
std::string ReportUrl() {
  const AccessSettings& s = Orbitel::settings();
  std::string endpoint = !s.endpointOverride.empty() ? s.endpointOverride
                         : OnDevice()                ? s.productionEndpoint
                                                     : s.testEndpoint;
  while (!endpoint.empty() && endpoint.back() == '/') endpoint.pop_back();
  return endpoint + Accessor::kPath;
}

std::string TodayUtc() { return engine::DateTime::UtcNow().ShortDate(); }

// The library's own lines are routine for the game: they go to the log file.
void Say(std::string_view line) { engine::Log::Info(line); }
}  // namespace

std::string AccessData::ToJson() const {
  engine::JsonWriter w;
  w.Add("cc", cc)
      .Add("platform", platform)
      .Add("packageName", packageName)
      .Add("cuid", cuid)
      .Add("idfv", idfv)
      .Add("idfa", idfa)
      .Add("accessType", accessType);
  return w.Compact();
}

// The retry limit and URL are fixed here, so Orbitel::Configure() has to run before construction
// to affect the URL; the enabled switch is read later, in Access().
Accessor::Accessor() : RETRY_THRESHOLD(OnDevice() ? 10 : 3), URL(ReportUrl()) {
  Say("[ORBITEL] ACCESSOR");
  // Outside devices every run reports again.
  if (!OnDevice() && engine::Prefs::HasKey(LAST_ACCESS)) engine::Prefs::SetString(LAST_ACCESS, "TEST");
}

Accessor::~Accessor() {
  // Zero means no delay is pending.
  if (retryDelay_) engine::CancelDelay(retryDelay_);
}

std::string Accessor::CountryCode() { return engine::Application::regionCode(); }

std::string Accessor::Platform() {
  switch (engine::Application::platform()) {
    case engine::RuntimePlatform::Android: return "android";
    case engine::RuntimePlatform::IPhonePlayer: return "ios";
    default: return "unknown";
  }
}

// Also sets isInstall, which CreateFormAndPostV2() reads, so this has to run first. A missing key
// reads as "new" and makes an install; the "TEST" stamp from the constructor equals neither "new"
// nor a date, so that run reports as "access".
bool Accessor::DidAccessToday() {
  const std::string stored = engine::Prefs::GetString(LAST_ACCESS, "new");
  isInstall = stored == "new";
  return TodayUtc() == stored;
}

void Accessor::Access() {
  if (!Orbitel::settings().enabled) {
    Say("[ORBITEL] The access report is switched off");
    result_ = Result::SwitchedOff;
    return;
  }
  Say(std::string("[ORBITEL] Did Access Today? ") + (DidAccessToday() ? "True" : "False"));
  if (!DidAccessToday()) {
    CreateFormAndPostV2();
  } else {
    result_ = Result::AlreadySentToday;
  }
}

void Accessor::CreateFormAndPostV2() {
  Say("[ORBITEL] Posting V2 " + URL);
  Identifier* identifier = Orbitel::identifier();
  AccessData data;
  data.cc = CountryCode();
  data.platform = Platform();
  data.packageName = engine::Application::identifier();
  data.cuid = identifier ? identifier->CustomUser() : std::string();
  data.idfv = Identifier::ForVendor();
  // The advertising id is sent only while tracking is permitted; otherwise the field stays in the
  // body as an empty string.
  data.idfa = identifier && identifier->TrackingEnabled() ? identifier->ForAdvertising() : std::string();
  data.accessType = isInstall ? "install" : "access";
  bodyBuffer = data.ToJson();
  PostAccessV2();
}

void Accessor::PostAccessV2() {
  // On a retry the delay has just fired, so its handle is cleared and the destructor will not
  // cancel it.
  retryDelay_ = 0;
  auto onDone = [weak = weak_from_this()](engine::WebRequest& done) {
    if (auto self = weak.lock()) self->onWebRequestComplete(done);
  };
  ++attempts_;
  // A re-send goes out on the request (and transfer) of the first post: it makes nothing new.
  if (request_ && request_->Resend(onDone)) return;
  // Reached on the first post or when Resend() declines. The second case is why bodyBuffer is kept
  // until a post succeeds.
  request_ = std::make_unique<engine::WebRequest>(URL, "POST");
  request_->SetUploadData(bodyBuffer.value_or(std::string()));
  request_->SetRequestHeader("Content-Type", "application/json");
  request_->Send(onDone);
}

void Accessor::onWebRequestComplete(engine::WebRequest& request) {
  const long code = request.responseCode();
  lastResponseCode_ = code;
  char line[64];
  if (request.isNetworkError() || request.isHttpError()) {
    // With a limit of 3, failures one to three raise retryCount to 3 and each schedules another
    // post; the fourth gives up after 4 attempts. On devices the limit of 10 allows 11.
    if (retryCount < RETRY_THRESHOLD) {
      ++retryCount;
      // Formatted on the stack: a failure during play writes its line without allocating.
      std::snprintf(line, sizeof line, "[ORBITEL] ERROR: %ld", code);
      Say(line);
      retryDelay_ = engine::DelayRealtime(RETRY_DELAY_MILLISECOND / 1000.0, [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->PostAccessV2();
      });
    } else {
      // LAST_ACCESS is left alone here, so a later run tries again on the same day.
      result_ = Result::GaveUp;
      std::snprintf(line, sizeof line, "[ORBITEL] Gave up after %d attempts", attempts_);
      Say(line);
      request_.reset();  // `request` is gone from here on
    }
    return;
  }
  std::snprintf(line, sizeof line, "[ORBITEL] SUCCESSFUL: %ld", code);
  Say(line);
  engine::Prefs::SetString(LAST_ACCESS, TodayUtc());
  bodyBuffer.reset();
  result_ = Result::Sent;
  request_.reset();
}

const char* Accessor::ResultText(Result r) {
  switch (r) {
    case Result::Sent: return "sent";
    case Result::AlreadySentToday: return "already sent today";
    case Result::GaveUp: return "gave up";
    case Result::SwitchedOff: return "switched off";
    default: return "pending";
  }
}

}  // namespace Quillon
