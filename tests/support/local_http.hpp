#pragma once
// Real servers for web-request tests, on 127.0.0.1 and an ephemeral port only:
// - LocalHttpServer: cpp-httplib answering every request with what the test sets (status, body,
//   a delay), recording each request it saw;
// - RawPeer: a bare TCP listener that misbehaves below HTTP (resets, never answers, or sends
//   bytes that are no HTTP), for the faults a web server cannot be made to show.
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/engine.hpp"
#include "engine/net/web_request.hpp"

namespace testnet {

struct SeenRequest {
  std::string method, path, contentType, body;
};

class LocalHttpServer {
 public:
  LocalHttpServer() {
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
      int status;
      std::string body;
      double delay;
      {
        std::lock_guard lock(mutex_);
        seen_.push_back({req.method, req.path, req.get_header_value("Content-Type"), req.body});
        status = status_;
        body = body_;
        delay = delaySeconds_;
      }
      if (delay > 0) std::this_thread::sleep_for(std::chrono::duration<double>(delay));
      res.status = status;
      res.set_content(body, "text/plain");
    };
    // One request a connection, so stopping never waits for an idle keep-alive to time out.
    server_.set_keep_alive_max_count(1);
    server_.Post(".*", handler);
    server_.Get(".*", handler);
    server_.Put(".*", handler);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~LocalHttpServer() {
    server_.stop();
    thread_.join();
  }

  int port() const { return port_; }
  std::string url(const std::string& path = "") const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  void Answer(int status, std::string body = "ok", double delaySeconds = 0) {
    std::lock_guard lock(mutex_);
    status_ = status;
    body_ = std::move(body);
    delaySeconds_ = delaySeconds;
  }
  std::vector<SeenRequest> seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  std::size_t count() const {
    std::lock_guard lock(mutex_);
    return seen_.size();
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::vector<SeenRequest> seen_;
  int status_ = 200;
  std::string body_ = "ok";
  double delaySeconds_ = 0;
};

class RawPeer {
 public:
  enum class Behaviour { Reset, Silent, Garbage };

  explicit RawPeer(Behaviour b) : behaviour_(b) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 16);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~RawPeer() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
    for (int c : held_) ::close(c);
  }
  std::string url(const std::string& path = "") const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int accepted() const { return accepted_; }

 private:
  void Serve() {
    while (!stop_) {
      const int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      ++accepted_;
      char buf[4096];
      (void)::recv(c, buf, sizeof buf, 0);  // the request's start
      if (behaviour_ == Behaviour::Reset) {
        linger l{1, 0};  // close with a reset, not a goodbye
        ::setsockopt(c, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        ::close(c);
      } else if (behaviour_ == Behaviour::Garbage) {
        const char junk[] = "\x16\x03\x01 this is no web server \xff\xfe\r\n\r\n";
        (void)::send(c, junk, sizeof junk - 1, MSG_NOSIGNAL);
        ::close(c);
      } else {
        held_.push_back(c);  // keeps it open and says nothing
      }
    }
  }
  Behaviour behaviour_;
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::vector<int> held_;
};

// A port on 127.0.0.1 where nothing listens (bound, then closed again).
inline int ClosedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

// A peer that fails below HTTP: nothing listening, a reset, bytes that are no HTTP, or silence.
enum class Fault { Refused, Reset, Garbage, Silent };
class FaultyPeer {
 public:
  explicit FaultyPeer(Fault f) {
    if (f == Fault::Refused) {
      port_ = ClosedPort();
    } else {
      raw_.emplace(f == Fault::Reset ? RawPeer::Behaviour::Reset
                   : f == Fault::Garbage ? RawPeer::Behaviour::Garbage
                                         : RawPeer::Behaviour::Silent);
    }
  }
  std::string url(const std::string& path = "") const {
    return raw_ ? raw_->url(path) : "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  std::optional<RawPeer> raw_;
  int port_ = 0;
};

// Steps frames on the virtual clock until no request and no delay is pending (or `maxFrames`).
// While a transfer is in flight it waits for the server in real time before the next frame, so a
// request's flight always lasts one frame of virtual time and runs are exact.
inline int Settle(engine::Engine& e, int maxFrames = 20000, double waitSeconds = 40) {
  auto* net = e.GetSystem<engine::WebRequestSystem>();
  int frames = 0;
  while (frames < maxFrames && ((net && net->pending() > 0) || e.delays().pending() > 0)) {
    if (net && net->pending() > 0) net->WaitForActivity(waitSeconds);
    e.Frame();
    ++frames;
  }
  return frames;
}

}  // namespace testnet
