#include "engine/net/web_request.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>

#include "engine/core/engine.hpp"

namespace engine {

namespace {
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CURL* Easy(void* p) { return static_cast<CURL*>(p); }
CURLM* Multi(void* p) { return static_cast<CURLM*>(p); }

const std::string& UserAgent() {
  static const std::string agent = "Ballgate/" + Application::version();
  return agent;
}

std::string Seconds(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", s);
  return buf;
}
}  // namespace

// --- WebRequest ------------------------------------------------------------------------------

WebRequest::WebRequest(std::string url, std::string method) : url_(std::move(url)), method_(std::move(method)) {}

WebRequest::~WebRequest() {
  if (system_) system_->Forget(*this);
  ReleaseHandles();
}

void WebRequest::SetRequestHeader(std::string_view name, std::string_view value) {
  // A line break would let a value add headers of its own.
  auto clean = [](std::string_view s) { return s.find_first_of("\r\n") == std::string_view::npos; };
  if (name.empty() || name.find(':') != std::string_view::npos || !clean(name) || !clean(value)) {
    Log::Warning("WebRequest: refused a malformed header for " + url_);
    return;
  }
  headers_.push_back(std::string(name) + ": " + std::string(value));
}

bool WebRequest::Send(Completion onComplete) {
  if (state_ != State::Ready) return false;
  completion_ = std::move(onComplete);
  state_ = State::InFlight;
  if (WebRequestSystem* system = WebRequestSystem::Current()) {
    system->Start(*this);
    return true;
  }
  // Nothing can ever move this transfer on: say so and complete now.
  Log::Error("WebRequest: no web request system is running, " + url_ + " was not sent");
  Fail("no web request system is running");
  Completion c = std::move(completion_);
  if (c) c(*this);
  return true;
}

std::size_t WebRequest::OnData(char* data, std::size_t size, std::size_t count, void* self) {
  auto* r = static_cast<WebRequest*>(self);
  const std::size_t n = size * count;
  const std::size_t room = r->maxDownload_ - std::min(r->maxDownload_, r->download_.size());
  if (n > room) {
    r->download_.append(data, room);
    r->truncated_ = true;
    return 0;  // ends the transfer; Finish keeps the status that arrived
  }
  r->download_.append(data, n);
  return n;
}

void WebRequest::Finish(int curlCode) {
  const auto code = static_cast<CURLcode>(curlCode);
  long status = 0;
  curl_easy_getinfo(Easy(easy_), CURLINFO_RESPONSE_CODE, &status);
  responseCode_ = status;
  state_ = State::Done;
  if (code == CURLE_OK || (code == CURLE_WRITE_ERROR && truncated_ && status > 0)) {
    networkError_ = false;
  } else {
    networkError_ = true;
    if (code == CURLE_OPERATION_TIMEDOUT) {
      error_ = "no answer within " + Seconds(timeoutSeconds_) + " s";
    } else {
      error_ = errorBuffer_[0] ? errorBuffer_ : curl_easy_strerror(code);
    }
  }
  ReleaseHandles();
}

void WebRequest::Fail(std::string why) {
  state_ = State::Done;
  networkError_ = true;
  responseCode_ = 0;
  error_ = std::move(why);
  ReleaseHandles();
}

void WebRequest::ReleaseHandles() {
  if (easy_) curl_easy_cleanup(Easy(easy_));
  if (headerList_) curl_slist_free_all(static_cast<curl_slist*>(headerList_));
  easy_ = nullptr;
  headerList_ = nullptr;
}

// --- WebRequestSystem ------------------------------------------------------------------------

WebRequestSystem::WebRequestSystem() {
  GlobalInit();
  multi_ = curl_multi_init();
  active_.reserve(16);
  failed_.reserve(16);
  finished_.reserve(16);
}

WebRequestSystem::~WebRequestSystem() {
  auto detach = [](WebRequest* r) {
    if (!r) return;
    r->system_ = nullptr;
    r->Fail("the engine ended");
  };
  for (WebRequest* r : active_) {
    curl_multi_remove_handle(Multi(multi_), Easy(r->easy_));
    detach(r);
  }
  std::for_each(failed_.begin(), failed_.end(), detach);
  std::for_each(finished_.begin(), finished_.end(), detach);
  if (multi_) curl_multi_cleanup(Multi(multi_));
}

WebRequestSystem* WebRequestSystem::Current() {
  Engine* e = Engine::Current();
  return e ? e->GetSystem<WebRequestSystem>() : nullptr;
}

void WebRequestSystem::Start(WebRequest& r) {
  r.system_ = this;
  CURL* h = multi_ ? curl_easy_init() : nullptr;
  if (!h) {
    r.Fail("could not create a transfer");
    failed_.push_back(&r);
    return;
  }
  r.easy_ = h;
  curl_easy_setopt(h, CURLOPT_URL, r.url_.c_str());
  curl_easy_setopt(h, CURLOPT_PRIVATE, &r);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_USERAGENT, UserAgent().c_str());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, r.errorBuffer_);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(std::ceil(std::max(0.001, r.timeoutSeconds_) * 1000)));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &WebRequest::OnData);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &r);
  if (r.method_ == "GET") {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else if (r.method_ == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, r.upload_.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.upload_.size()));
    if (r.method_ != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, r.method_.c_str());
  }
  curl_slist* list = nullptr;
  for (const std::string& line : r.headers_) list = curl_slist_append(list, line.c_str());
  list = curl_slist_append(list, "Expect:");  // the body goes at once, without a round trip first
  r.headerList_ = list;
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, list);
  if (curl_multi_add_handle(Multi(multi_), h) != CURLM_OK) {
    r.Fail("could not start the transfer");
    failed_.push_back(&r);
    return;
  }
  active_.push_back(&r);
}

void WebRequestSystem::Forget(WebRequest& r) {
  auto it = std::find(active_.begin(), active_.end(), &r);
  if (it != active_.end()) {
    curl_multi_remove_handle(Multi(multi_), Easy(r.easy_));
    active_.erase(it);
  }
  std::erase(failed_, &r);
  std::replace(finished_.begin(), finished_.end(), &r, static_cast<WebRequest*>(nullptr));
  r.system_ = nullptr;
}

void WebRequestSystem::OnPlatformEvents() {
  if (active_.empty() && failed_.empty()) return;
  finished_.clear();
  finished_.insert(finished_.end(), failed_.begin(), failed_.end());
  failed_.clear();
  if (!active_.empty()) {
    int running = 0;
    curl_multi_perform(Multi(multi_), &running);
    int left = 0;
    while (CURLMsg* m = curl_multi_info_read(Multi(multi_), &left)) {
      if (m->msg != CURLMSG_DONE) continue;
      CURL* h = m->easy_handle;
      const CURLcode code = m->data.result;
      char* self = nullptr;
      curl_easy_getinfo(h, CURLINFO_PRIVATE, &self);
      auto* r = reinterpret_cast<WebRequest*>(self);
      curl_multi_remove_handle(Multi(multi_), h);
      std::erase(active_, r);
      r->Finish(code);
      finished_.push_back(r);
    }
  }
  // A completion may release its own request or any other: Forget clears their entries here.
  for (std::size_t i = 0; i < finished_.size(); ++i) {
    WebRequest* r = finished_[i];
    if (!r) continue;
    r->system_ = nullptr;
    WebRequest::Completion c = std::move(r->completion_);
    if (c) c(*r);
  }
  finished_.clear();
}

bool WebRequestSystem::WaitForActivity(double seconds) {
  if (!failed_.empty()) return true;
  if (active_.empty()) return false;
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  for (;;) {
    int running = 0;
    curl_multi_perform(Multi(multi_), &running);
    if (static_cast<std::size_t>(running) < active_.size()) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    curl_multi_poll(Multi(multi_), nullptr, 0, static_cast<int>(std::clamp<long long>(left, 1, 100)), nullptr);
  }
}

}  // namespace engine
