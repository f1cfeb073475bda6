// Web requests against real peers on 127.0.0.1: what each kind of answer (or its absence) turns
// into, what goes over the wire, and releasing requests at awkward moments.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>

#include "engine/core/alloc_counter.hpp"
#include "engine/net/url.hpp"
#include "engine/net/web_request.hpp"
#include "tests/support/local_http.hpp"
#include "tests/support/temp_dir.hpp"

using namespace engine;
using testnet::LocalHttpServer;
using testnet::RawPeer;

namespace {

struct NetWorld {
  // Must stay above net, whose initialiser adds the system to this engine; in reverse order, the
  // engine is destroyed last.
  Engine engine;
  WebRequestSystem& net = engine.AddSystem<WebRequestSystem>();
};

struct Outcome {
  // The starting values tell a completion that never ran (0 calls, code -1) from a network error,
  // which reports code 0.
  int calls = 0;
  long code = -1;
  bool networkError = false, httpError = false, truncated = false;
  std::string body, error;
};

// Sends `request` and settles; the outcome as the completion saw it.
Outcome Exchange(NetWorld& w, WebRequest& request) {
  Outcome o;
  // Everything is copied out while the completion runs, so the outcome shows what a caller could
  // read at that moment. The lambda holds o by reference, so the request has to settle before this
  // function returns.
  request.Send([&o](WebRequest& r) {
    ++o.calls;
    o.code = r.responseCode();
    o.networkError = r.isNetworkError();
    o.httpError = r.isHttpError();
    o.truncated = r.downloadTruncated();
    o.body = r.downloadedData();
    o.error = r.error();
  });
  // This holds while a WebRequestSystem is running. Without one, Send fails and completes on the
  // spot, as a later test checks.
  EXPECT_EQ(o.calls, 0) << "the completion never runs inside Send";
  testnet::Settle(w.engine);
  return o;
}

}  // namespace

TEST(WebRequestTest, EachKindOfAnswerBecomesItsCodeAndFlags) {
  // The first fields set up the peer and the request, the later ones are the expected outcome. For
  // a fault, status and bodyBytes are not used.
  struct Case {
    const char* name;
    std::optional<testnet::Fault> fault;  // none: a web server
    int status;
    std::size_t bodyBytes;
    double timeout;
    long code;
    bool networkError, httpError, truncated;
  };
  // A network error has code 0 and no HTTP error, while 404 and 500 are real answers and so are
  // HTTP errors alone. Truncation is neither: 3 << 20 bytes exceed the default limit, yet the
  // request still succeeds with code 200.
  const Case cases[] = {
      {"200 with a body", {}, 200, 5, 30, 200, false, false, false},
      {"404", {}, 404, 5, 30, 404, false, true, false},
      {"500", {}, 500, 5, 30, 500, false, true, false},
      {"body past the download limit", {}, 200, 3 << 20, 30, 200, false, false, true},
      {"refused", testnet::Fault::Refused, 0, 0, 30, 0, true, false, false},
      {"reset", testnet::Fault::Reset, 0, 0, 30, 0, true, false, false},
      {"bytes that are no HTTP", testnet::Fault::Garbage, 0, 0, 30, 0, true, false, false},
      {"no answer within the limit", testnet::Fault::Silent, 0, 0, 0.3, 0, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NetWorld w;
    // Both peers are declared outside the branch so that the chosen one outlives the exchange.
    std::optional<LocalHttpServer> http;
    std::optional<testnet::FaultyPeer> faulty;
    if (c.fault) {
      faulty.emplace(*c.fault);
    } else {
      http.emplace();
      http->Answer(c.status, std::string(c.bodyBytes, 'x'));
    }
    WebRequest request(c.fault ? faulty->url("/probe") : http->url("/probe"), "GET");
    request.SetTimeout(c.timeout);
    const Outcome o = Exchange(w, request);
    EXPECT_EQ(o.calls, 1);
    EXPECT_TRUE(request.isDone());
    EXPECT_EQ(o.code, c.code);
    EXPECT_EQ(o.networkError, c.networkError) << o.error;
    EXPECT_EQ(o.httpError, c.httpError);
    EXPECT_EQ(o.truncated, c.truncated);
    // Error text goes with network errors alone: a 404 leaves it empty.
    EXPECT_EQ(o.networkError, !o.error.empty());
    if (!c.fault) {
      // A body over the limit is cut to exactly the limit, not discarded; a shorter one arrives
      // whole.
      EXPECT_EQ(o.body.size(), std::min(c.bodyBytes, WebRequest::kDefaultMaxDownloadBytes));
    }
    // An empty optional equals no fault, so web server rows skip this check.
    if (c.fault == testnet::Fault::Silent) {
      EXPECT_EQ(o.error, "no answer within 0.3 s");
    }
  }
}

TEST(WebRequestTest, PostSendsTheRawBodyAndHeaderAndCompletesOnTheMainThread) {
  NetWorld w;
  LocalHttpServer server;
  server.Answer(201, "made");
  static constexpr char kBody[] = "{\"k\":\"gr\xC3\xBC\xC3\x9F\"}\0tail";  // UTF-8, and a NUL inside
  // The explicit length keeps the NUL and what follows it; building the string from the pointer
  // alone would stop at the NUL. The 1 taken off is the literal's own terminator.
  const std::string body(kBody, sizeof kBody - 1);
  WebRequest request(server.url("/client/access"), "POST");
  request.SetUploadData(body);
  request.SetRequestHeader("Content-Type", "application/json");
  request.SetRequestHeader("X-Bad", "a\r\nInjected: yes");  // refused: a value cannot add headers
  // A default id belongs to no thread, so the comparison below fails if the completion never ran.
  std::thread::id completedOn;
  request.Send([&](WebRequest&) { completedOn = std::this_thread::get_id(); });
  EXPECT_TRUE(request.inFlight());
  // The refused call passes no completion, and the first send's completion must still run
  // afterwards.
  EXPECT_FALSE(request.Send()) << "a request is sent once";
  testnet::Settle(w.engine);
  EXPECT_EQ(completedOn, std::this_thread::get_id());
  EXPECT_EQ(request.responseCode(), 201);
  EXPECT_EQ(request.downloadedData(), "made");
  const auto seen = server.seen();
  // A single entry shows that the refused second Send put nothing on the wire; it also makes
  // seen[0] valid below.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].path, "/client/access");
  EXPECT_EQ(seen[0].contentType, "application/json");
  // Compares the full length, so a body cut at the NUL or re-encoded on the way would fail.
  EXPECT_EQ(seen[0].body, body);
}

TEST(WebRequestTest, ReleasingRequestsInFlightOrFromACompletionIsSafe) {
  NetWorld w;
  LocalHttpServer server;
  // Released while in flight: its completion never runs.
  int calls = 0;
  {
    auto early = std::make_unique<WebRequest>(server.url("/early"), "GET");
    early->Send([&](WebRequest&) { ++calls; });
    // One frame with the request in flight before the end of the block destroys it.
    w.engine.Frame();
  }
  // The first completion releases both (the other finished in the same frame or still in flight).
  std::unique_ptr<WebRequest> a = std::make_unique<WebRequest>(server.url("/a"), "GET");
  std::unique_ptr<WebRequest> b = std::make_unique<WebRequest>(server.url("/b"), "GET");
  // Shared by both requests, so whichever finishes first destroys itself and the other. The lambda
  // still uses its captures after the reset that destroys its own request, so the callback must
  // stay alive until it returns.
  auto releaseBoth = [&](WebRequest&) {
    ++calls;
    a.reset();
    b.reset();
  };
  a->Send(releaseBoth);
  b->Send(releaseBoth);
  testnet::Settle(w.engine);
  // Counts all three requests: one completion for a and b together, and none for the early one.
  EXPECT_EQ(calls, 1);
  // Released requests must also leave the system's own list, not merely stay silent.
  EXPECT_EQ(w.net.pending(), 0u);
}

// A retry goes out on the transfer of the first send: nothing of it is made again, so past the
// first send the main thread allocates nothing (libcurl's work is the network thread's).
TEST(WebRequestTest, AReSendGoesOutOnItsKeptTransferAndAllocatesNothingOnTheMainThread) {
  NetWorld w;
  // A peer that resets connections makes each attempt fail quickly, which is the case a retry is
  // for.
  RawPeer peer(RawPeer::Behaviour::Reset);
  WebRequest request(peer.url("/client/access"), "POST");
  request.SetUploadData("{\"cc\":\"GB\"}");
  request.SetRequestHeader("Content-Type", "application/json");
  int calls = 0;
  auto done = [&](WebRequest& r) {
    ++calls;
    EXPECT_TRUE(r.isNetworkError());
  };
  // Resend needs an earlier Send that has finished, so it is refused here and again while the
  // first is in flight.
  EXPECT_FALSE(request.Resend(done)) << "nothing to send again yet";
  ASSERT_TRUE(request.Send(done));
  EXPECT_FALSE(request.Resend(done)) << "not while in flight";
  testnet::Settle(w.engine);
  ASSERT_EQ(calls, 1);
  // Starts after the first send has settled, so what that send set up is not counted.
  AllocationScope allocs;
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(request.Resend(done));
    testnet::Settle(w.engine);
  }
  EXPECT_EQ(allocs.count(), 0u);
  // The first send and five re-sends; the two refused calls must not run the completion.
  EXPECT_EQ(calls, 6);
  EXPECT_EQ(peer.accepted(), 6) << "every re-send reached the peer";
}

TEST(WebRequestTest, ARequestOutlivingItsEngineEndsAsANetworkError) {
  // A peer that never answers keeps the request in flight until the engine is destroyed at the end
  // of the block.
  RawPeer silent(RawPeer::Behaviour::Silent);
  auto request = std::make_unique<WebRequest>(silent.url(), "GET");
  int calls = 0;
  {
    NetWorld w;
    request->Send([&](WebRequest&) { ++calls; });
    w.engine.Step(3);
  }
  // Destroying the engine marks the request done and failed but does not call its completion, so a
  // caller waiting on the callback alone would never hear of it.
  EXPECT_TRUE(request->isDone());
  EXPECT_TRUE(request->isNetworkError());
  EXPECT_EQ(calls, 0);
  // Releases the request after the system it was sent through is gone; its destructor must not
  // reach back into it.
  request.reset();
}

TEST(WebRequestTest, WithoutTheSystemARequestFailsAtOnceAndSaysWhy) {
  Engine engine;
  Log::Capture log;
  WebRequest request("http://127.0.0.1:1/", "GET");
  int calls = 0;
  request.Send([&](WebRequest& r) {
    ++calls;
    EXPECT_TRUE(r.isNetworkError());
  });
  // No frame has been stepped, so the completion ran inside Send. Callers have to allow for that
  // when no system is running.
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "no web request system is running"));
}

// HTTPS checks the peer: a server with a certificate nobody vouches for is refused.
TEST(WebRequestTest, HttpsRefusesAServerWhoseCertificateNobodyVouchesFor) {
  TempDir dir;
  const auto key = dir.path() / "key.pem", cert = dir.path() / "cert.pem";
  // The -x509 option makes a certificate signed with its own key, so no authority the client knows
  // stands behind it.
  const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout '" +
                           key.string() + "' -out '" + cert.string() + "' >/dev/null 2>&1";
  if (std::system(make.c_str()) != 0) GTEST_SKIP() << "openssl cannot make a certificate here";
  httplib::SSLServer server(cert.c_str(), key.c_str());
  ASSERT_TRUE(server.is_valid());
  // One request per connection, so an idle kept-alive connection cannot hold up the shutdown
  // below.
  server.set_keep_alive_max_count(1);
  int hits = 0;
  server.Get("/", [&](const httplib::Request&, httplib::Response& res) {
    ++hits;
    res.set_content("secret", "text/plain");
  });
  // Binding before the thread starts makes the port known here; the thread then only listens.
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread t([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  {
    NetWorld w;
    WebRequest request("https://127.0.0.1:" + std::to_string(port) + "/", "GET");
    const Outcome o = Exchange(w, request);
    EXPECT_TRUE(o.networkError);
    EXPECT_EQ(o.code, 0);
    EXPECT_TRUE(o.body.empty());
  }
  // listen_after_bind blocks its thread until stop is called, so the join has to come second.
  server.stop();
  t.join();
  // The connection is refused during the TLS handshake, before any HTTP request is sent, so the
  // handler never runs. Read after the join, when the server has finished.
  EXPECT_EQ(hits, 0);
}

TEST(UrlTest, OnlyAbsoluteHttpAndHttpsAddressesWithAHostPass) {
  struct Case {
    const char* text;
    bool ok;
    int port;
  };
  // Without a port in the address the scheme decides: 443 for https, 80 for http, whose case does
  // not matter. 99999 is refused because ports end at 65535.
  const Case cases[] = {
      {"http://127.0.0.1:8888", true, 8888},
      {"https://access.ballgate.example/base", true, 443},
      {"HTTP://127.0.0.1", true, 80},
      {"ftp://127.0.0.1/x", false, 0},
      {"file:///etc/passwd", false, 0},
      {"127.0.0.1:8888", false, 0},
      {"http://", false, 0},
      {"http://exa mple.com", false, 0},
      {"http://127.0.0.1:99999", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string why;
    auto url = ParseHttpUrl(c.text, &why);
    EXPECT_EQ(url.has_value(), c.ok) << why;
    if (url) {
      // Checked for accepted addresses alone; the 0 in the refused rows is a filler.
      EXPECT_EQ(url->port, c.port);
    } else {
      // A refusal has to come with a reason, so that a caller can report why the address was
      // turned down.
      EXPECT_FALSE(why.empty());
    }
  }
}
