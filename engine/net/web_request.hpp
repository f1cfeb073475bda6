#pragma once
// Web requests over HTTP and HTTPS that never block the main thread. One WebRequestSystem runs
// every transfer through a shared libcurl multi handle: it polls them once per frame in the
// platform step and calls each finished request's completion there, on the main thread.
//
//   auto request = std::make_unique<WebRequest>(url, "POST");
//   request->SetUploadData(body);
//   request->SetRequestHeader("Content-Type", "application/json");
//   request->Send([](WebRequest& r) { ... r.responseCode() ... });
//
// HTTPS verifies the peer's certificate and host name (libcurl's defaults; nothing here turns
// them off). A request that has not finished within its time limit (30 s unless set) ends as a
// network error, so a server that never answers cannot hold a caller forever.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/function.hpp"
#include "engine/core/system.hpp"

namespace engine {

class WebRequestSystem;

class WebRequest {
 public:
  using Completion = Function<void(WebRequest&), 48>;
  static constexpr double kDefaultTimeoutSeconds = 30.0;
  static constexpr std::size_t kDefaultMaxDownloadBytes = std::size_t{1} << 20;

  WebRequest(std::string url, std::string method);
  // Releases the request: a transfer still in flight is aborted and its completion never runs.
  ~WebRequest();
  WebRequest(const WebRequest&) = delete;
  WebRequest& operator=(const WebRequest&) = delete;

  // Raw bytes sent as the body.
  void SetUploadData(std::string bytes) { upload_ = std::move(bytes); }
  void SetRequestHeader(std::string_view name, std::string_view value);
  void SetTimeout(double seconds) { timeoutSeconds_ = seconds; }
  // The body is collected up to this size; the rest of a longer one is not read.
  void SetMaxDownloadBytes(std::size_t bytes) { maxDownload_ = bytes; }

  // Starts the transfer on the running engine's WebRequestSystem. The completion runs on the
  // main thread in a later frame's platform step (also when the request could not start).
  // False when the request was sent already.
  bool Send(Completion onComplete = {});

  const std::string& url() const { return url_; }
  const std::string& method() const { return method_; }
  bool isDone() const { return state_ == State::Done; }
  bool inFlight() const { return state_ == State::InFlight; }
  // The HTTP status, 0 when no response arrived.
  long responseCode() const { return responseCode_; }
  // No complete response: refused, reset, timed out, unresolvable, not a web server...
  bool isNetworkError() const { return networkError_; }
  // A response with a status of 400 or more.
  bool isHttpError() const { return !networkError_ && responseCode_ >= 400; }
  const std::string& downloadedData() const { return download_; }
  // The response was longer than the download limit and only its start was kept.
  bool downloadTruncated() const { return truncated_; }
  // Why a network error happened (empty otherwise).
  const std::string& error() const { return error_; }

 private:
  friend class WebRequestSystem;
  enum class State : std::uint8_t { Ready, InFlight, Done };

  static std::size_t OnData(char* data, std::size_t size, std::size_t count, void* self);
  void Finish(int curlCode);
  void Fail(std::string why);
  void ReleaseHandles();

  std::string url_;
  std::string method_;
  std::string upload_;
  std::vector<std::string> headers_;
  double timeoutSeconds_ = kDefaultTimeoutSeconds;
  std::size_t maxDownload_ = kDefaultMaxDownloadBytes;

  State state_ = State::Ready;
  Completion completion_;
  WebRequestSystem* system_ = nullptr;  // while in flight or waiting for its completion
  void* easy_ = nullptr;                // CURL*
  void* headerList_ = nullptr;          // curl_slist*
  char errorBuffer_[256] = {};

  long responseCode_ = 0;
  bool networkError_ = false;
  bool truncated_ = false;
  std::string download_;
  std::string error_;
};

class WebRequestSystem : public System {
 public:
  WebRequestSystem();
  ~WebRequestSystem() override;
  WebRequestSystem(const WebRequestSystem&) = delete;
  WebRequestSystem& operator=(const WebRequestSystem&) = delete;

  // Moves every transfer on without waiting, then calls the completions of finished ones.
  void OnPlatformEvents() override;

  // Requests sent and not yet completed (their completions not yet called).
  std::size_t pending() const { return active_.size() + failed_.size(); }

  // Blocks the caller until some transfer has finished or `seconds` have passed; true when one
  // has (its completion runs in the next platform step). For tests, benchmarks and tools that
  // step frames and must wait for a server in real time; never called inside a frame.
  bool WaitForActivity(double seconds);

  // The running engine's system, if it has one.
  static WebRequestSystem* Current();

 private:
  friend class WebRequest;
  void Start(WebRequest& request);
  void Forget(WebRequest& request);

  void* multi_ = nullptr;  // CURLM*
  std::vector<WebRequest*> active_;    // in curl's hands
  std::vector<WebRequest*> failed_;    // could not start: completed in the next platform step
  std::vector<WebRequest*> finished_;  // completions being called this frame
};

}  // namespace engine
