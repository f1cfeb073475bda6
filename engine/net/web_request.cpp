#include "engine/net/web_request.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>

#include "engine/core/alloc_counter.hpp"
#include "engine/core/engine.hpp"

namespace engine {

namespace {
void GlobalInit() {
  static std::once_flag once;
  // Through the allocation counter, so what libcurl allocates shows in the same count as ours.
  std::call_once(once, [] {
    curl_global_init_mem(CURL_GLOBAL_DEFAULT, &CountingMalloc, &CountingFree, &CountingRealloc, &CountingStrdup,
                         &CountingCalloc);
  });
}

CURL* Easy(void* p) { return static_cast<CURL*>(p); }
CURLM* Multi(void* p) { return static_cast<CURLM*>(p); }

const std::string& UserAgent() {
  static const std::string agent = "Ballgate/" + Application::version();
  return agent;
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
  handlesStale_ = true;
}

bool WebRequest::Send(Completion onComplete) {
  if (state_ != State::Ready) return false;
  return Begin(onComplete);
}

bool WebRequest::Resend(Completion onComplete) {
  if (state_ != State::Done || system_) return false;
  return Begin(onComplete);
}

bool WebRequest::Begin(Completion& onComplete) {
  completion_ = std::move(onComplete);
  state_ = State::InFlight;
  // What the last send brought back goes; the buffers keep their room.
  responseCode_ = 0;
  networkError_ = truncated_ = false;
  download_.clear();
  error_.clear();
  errorBuffer_[0] = '\0';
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
      char why[64];
      std::snprintf(why, sizeof why, "no answer within %g s", timeoutSeconds_);
      error_.assign(why);
    } else {
      error_.assign(errorBuffer_[0] ? errorBuffer_ : curl_easy_strerror(code));
    }
  }
}

void WebRequest::Fail(std::string_view why) {
  state_ = State::Done;
  networkError_ = true;
  responseCode_ = 0;
  error_.assign(why);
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
  for (auto* list : {&toAdd_, &toRemove_, &running_, &adding_, &removing_, &starting_, &failed_}) list->reserve(16);
  for (auto* list : {&done_, &finishedHere_, &finished_}) list->reserve(16);
  if (multi_) thread_ = std::thread([this] { Run(); });
}

WebRequestSystem::~WebRequestSystem() {
  if (thread_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    Wake();
    thread_.join();
  }
  // The network thread is gone: everything is this thread's now.
  auto detach = [](WebRequest* r) {
    if (!r) return;
    r->system_ = nullptr;
    r->Fail("the engine ended");
  };
  for (WebRequest* r : running_) {
    curl_multi_remove_handle(Multi(multi_), Easy(r->easy_));
    detach(r);
  }
  std::for_each(toAdd_.begin(), toAdd_.end(), detach);
  std::for_each(starting_.begin(), starting_.end(), detach);
  std::for_each(failed_.begin(), failed_.end(), detach);
  for (const Done& d : done_) detach(d.request);
  for (const Done& d : finished_) detach(d.request);
  if (multi_) curl_multi_cleanup(Multi(multi_));
}

WebRequestSystem* WebRequestSystem::Current() {
  Engine* e = Engine::Current();
  return e ? e->GetSystem<WebRequestSystem>() : nullptr;
}

void WebRequestSystem::Wake() {
  if (multi_) curl_multi_wakeup(Multi(multi_));
}

void WebRequestSystem::Start(WebRequest& r) {
  r.system_ = this;
  if (!r.easy_ || r.handlesStale_) {
    r.ReleaseHandles();
    r.handlesStale_ = false;
    // A handle not in the multi handle is this thread's to set up.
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
  }
  // A re-send reaches this point at once: the handle keeps every option of the last one. The
  // network thread gets it in the next platform step, so a request released in the frame that
  // sent it never goes out.
  starting_.push_back(&r);
  ++inFlight_;
}

void WebRequestSystem::HandOver() {
  if (starting_.empty()) return;
  {
    std::lock_guard lock(mutex_);
    toAdd_.insert(toAdd_.end(), starting_.begin(), starting_.end());
  }
  starting_.clear();
  Wake();
}

void WebRequestSystem::Forget(WebRequest& r) {
  bool inFlight = false;
  // Taken this frame and not completed yet: only its entry goes.
  for (Done& d : finished_) {
    if (d.request != &r) continue;
    d.request = nullptr;
    inFlight = r.state_ == WebRequest::State::InFlight;
  }
  if (!inFlight && std::erase(starting_, &r) > 0) inFlight = true;
  if (!inFlight) {
    std::unique_lock lock(mutex_);
    if (auto it = std::find(toAdd_.begin(), toAdd_.end(), &r); it != toAdd_.end()) {
      toAdd_.erase(it);
      inFlight = true;
    } else if (std::erase_if(done_, [&](const Done& d) { return d.request == &r; }) > 0) {
      inFlight = true;
    } else if (r.state_ == WebRequest::State::InFlight && thread_.joinable()) {
      // In curl's hands: the network thread lets go of it before the request may go.
      toRemove_.push_back(&r);
      const std::uint64_t target = round_ + 1;
      Wake();
      takenCv_.wait(lock, [&] { return roundDone_ >= target; });
      std::erase_if(done_, [&](const Done& d) { return d.request == &r; });  // it may have finished meanwhile
      inFlight = true;
    }
  }
  if (inFlight && inFlight_ > 0) --inFlight_;
  std::erase(failed_, &r);
  r.system_ = nullptr;
}

void WebRequestSystem::Run() {
  StopCountingThisThread();  // libcurl's work runs beside the frames, not in them
  CURLM* multi = Multi(multi_);
  for (;;) {
    std::uint64_t round = 0;
    {
      std::lock_guard lock(mutex_);
      if (quit_) return;
      adding_.swap(toAdd_);
      removing_.swap(toRemove_);
      round = ++round_;
    }
    for (WebRequest* r : removing_) {
      if (auto it = std::find(running_.begin(), running_.end(), r); it != running_.end()) {
        curl_multi_remove_handle(multi, Easy(r->easy_));
        running_.erase(it);
      }
    }
    removing_.clear();
    for (WebRequest* r : adding_) {
      if (curl_multi_add_handle(multi, Easy(r->easy_)) == CURLM_OK) {
        running_.push_back(r);
      } else {
        finishedHere_.push_back({r, kNotStarted});
      }
    }
    adding_.clear();
    {
      std::lock_guard lock(mutex_);
      roundDone_ = round;
    }
    takenCv_.notify_all();

    int stillRunning = 0;
    curl_multi_perform(multi, &stillRunning);
    int left = 0;
    while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
      if (m->msg != CURLMSG_DONE) continue;
      CURL* h = m->easy_handle;
      const CURLcode code = m->data.result;
      char* self = nullptr;
      curl_easy_getinfo(h, CURLINFO_PRIVATE, &self);
      auto* r = reinterpret_cast<WebRequest*>(self);
      curl_multi_remove_handle(multi, h);
      std::erase(running_, r);
      finishedHere_.push_back({r, static_cast<int>(code)});
    }
    if (!finishedHere_.empty()) {
      {
        std::lock_guard lock(mutex_);
        done_.insert(done_.end(), finishedHere_.begin(), finishedHere_.end());
      }
      finishedHere_.clear();
      doneCv_.notify_all();
    }
    // Until a socket or one of libcurl's timers needs it, or Wake.
    curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
}

void WebRequestSystem::OnPlatformEvents() {
  if (inFlight_ == 0 && failed_.empty()) return;
  finished_.clear();
  for (WebRequest* r : failed_) finished_.push_back({r, kNotStarted});
  failed_.clear();
  {
    std::lock_guard lock(mutex_);
    for (const Done& d : done_) finished_.push_back(d);
    done_.clear();
  }
  // The finished ones are taken before the new sends go: a request never completes in the step
  // that handed it over, however fast the network thread and the peer are.
  HandOver();
  // A completion may release its own request or any other: Forget clears their entries here.
  for (std::size_t i = 0; i < finished_.size(); ++i) {
    WebRequest* r = finished_[i].request;
    if (!r) continue;
    if (r->state_ == WebRequest::State::InFlight) {
      --inFlight_;
      if (finished_[i].code == kNotStarted) {
        r->Fail("could not start the transfer");
      } else {
        r->Finish(finished_[i].code);
      }
    }
    r->system_ = nullptr;
    WebRequest::Completion c = std::move(r->completion_);
    if (c) c(*r);
  }
  finished_.clear();
}

bool WebRequestSystem::WaitForActivity(double seconds) {
  if (!failed_.empty()) return true;
  if (inFlight_ == 0) return false;
  HandOver();
  std::unique_lock lock(mutex_);
  return doneCv_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return !done_.empty(); });
}

}  // namespace engine
