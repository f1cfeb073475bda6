// The frame never waits on the network: the same frame (200 behaviours) with no request, and
// with a request always in flight to a local server that answers only after 2 s. The frame's
// cost with the request should stay within a few microseconds of the one without, and no frame
// should come near the server's 2 s.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "bench/spinner.hpp"
#include "engine/core/alloc_counter.hpp"
#include "engine/core/engine.hpp"
#include "engine/net/web_request.hpp"
#include "tests/support/local_http.hpp"

using namespace engine;

namespace {
void BM_NetFrame(benchmark::State& state) {
  const bool inFlight = state.range(0) != 0;
  testnet::LocalHttpServer server;
  server.Answer(200, "late", 2.0);
  Engine engine;
  engine.AddSystem<WebRequestSystem>();
  benchkit::AddSpinners(200);
  engine.Step(60);

  std::unique_ptr<WebRequest> request;
  int completed = 0;
  auto send = [&] {
    request = std::make_unique<WebRequest>(server.url("/client/access"), "POST");
    request->SetUploadData("{\"cc\":\"GB\"}");
    request->SetRequestHeader("Content-Type", "application/json");
    request->Send([&](WebRequest&) { ++completed; });
  };
  if (inFlight) send();
  engine.Frame();  // the transfer is under way

  double maxMicros = 0;
  std::uint64_t frames = 0, over1ms = 0;
  AllocationScope allocs;
  for (auto _ : state) {
    engine.Frame();
    maxMicros = std::max(maxMicros, engine.lastFrameMicros());
    over1ms += engine.lastFrameMicros() > 1000;
    ++frames;
    if (inFlight && request->isDone()) send();
  }
  state.counters["allocs_per_frame"] = AllocationsPer(static_cast<double>(allocs.count()), static_cast<double>(frames));
  state.counters["max_frame_us"] = maxMicros;
  state.counters["answers"] = completed;
  state.counters["frames_over_1ms"] = static_cast<double>(over1ms);
  request.reset();
}
BENCHMARK(BM_NetFrame)->Arg(0)->Arg(1)->ArgName("in_flight")->MinTime(3.0)->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
