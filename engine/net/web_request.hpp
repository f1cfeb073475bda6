#pragma once
// Web requests over HTTP and HTTPS that never block the main thread. One WebRequestSystem runs
// every transfer on a network thread of its own, through one libcurl multi handle (connecting,
// TLS, reading and libcurl's allocations all happen there); each frame's platform step only
// takes the finished requests and calls their completions, on the main thread. A request's
// transfer handle is made at its first send and kept for re-sends, so retrying makes nothing.
//
//   auto request = std::make_unique<WebRequest>(url, "POST");
//   request->SetUploadData(body);
//   request->SetRequestHeader("Content-Type", "application/json");
//   request->Send([](WebRequest& r) { ... r.responseCode() ... });
//
// HTTPS verifies the peer's certificate and host name (libcurl's defaults; nothing here turns
// them off). A request that has not finished within its time limit (30 s unless set) ends as a
// network error, so a server that never answers cannot hold a caller forever.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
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
  void SetUploadData(std::string bytes) {
    upload_ = std::move(bytes);
    handlesStale_ = true;
  }
  void SetRequestHeader(std::string_view name, std::string_view value);
  void SetTimeout(double seconds) {
    timeoutSeconds_ = seconds;
    handlesStale_ = true;
  }
  // The body is collected up to this size; the rest of a longer one is not read.
  void SetMaxDownloadBytes(std::size_t bytes) { maxDownload_ = bytes; }

  // Starts the transfer on the running engine's WebRequestSystem. The completion runs on the
  // main thread in a later frame's platform step (also when the request could not start).
  // False when the request was sent already.
  bool Send(Completion onComplete = {});
  // Sends a finished request again (its URL, method, body and headers) through the transfer
  // handle of its last send, so a re-send makes nothing new of ours: the way to retry. False while
  // it is in flight or before its first send.
  bool Resend(Completion onComplete = {});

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
  bool Begin(Completion& onComplete);
  void Finish(int curlCode);
  void Fail(std::string_view why);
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
  // Made at the first send and kept for re-sends (options set, headers listed); made again when a
  // setting changed since.
  void* easy_ = nullptr;                // CURL*
  void* headerList_ = nullptr;          // curl_slist*
  bool handlesStale_ = false;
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

  // Takes the transfers the network thread finished (never waiting for it) and calls their
  // completions.
  void OnPlatformEvents() override;

  // Requests sent and not yet completed (their completions not yet called).
  std::size_t pending() const { return inFlight_ + failed_.size(); }

  // Blocks the caller until some transfer has finished or `seconds` have passed; true when one
  // has (its completion runs in the next platform step). For tests, benchmarks and tools that
  // step frames and must wait for a server in real time; never called inside a frame.
  bool WaitForActivity(double seconds);

  // The running engine's system, if it has one.
  static WebRequestSystem* Current();

 private:
  friend class WebRequest;
  struct Done {
    WebRequest* request;
    int code;  // libcurl's result; kNotStarted for a transfer the network thread could not start
  };
  static constexpr int kNotStarted = -1;

  void Start(WebRequest& request);
  void Forget(WebRequest& request);
  void Run();  // the network thread
  void Wake();
  void HandOver();  // the requests sent since the last platform step, to the network thread

  void* multi_ = nullptr;  // CURLM*, only the network thread's once it runs

  // Between the threads, under the mutex.
  std::mutex mutex_;
  std::condition_variable doneCv_, takenCv_;
  std::vector<WebRequest*> toAdd_, toRemove_;  // for the network thread
  std::vector<Done> done_;                     // for the main thread
  std::uint64_t round_ = 0, roundDone_ = 0;     // the network thread's takings of its lists
  bool quit_ = false;

  // The network thread's own.
  std::vector<WebRequest*> running_, adding_, removing_;
  std::vector<Done> finishedHere_;

  // The main thread's own.
  std::size_t inFlight_ = 0;           // sent, not yet handed back
  std::vector<WebRequest*> starting_;  // sent in this frame: handed over in the next platform step
  std::vector<WebRequest*> failed_;    // could not start: completed in the next platform step
  std::vector<Done> finished_;         // completions being called this frame
  std::thread thread_;
};

}  // namespace engine
