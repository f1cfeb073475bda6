// A save in the frame while another program holds a read transaction on the store (which makes
// every commit wait for its lock): the frame only hands the writer thread a snapshot.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/core/alloc_counter.hpp"
#include "engine/core/prefs.hpp"

using namespace engine;

namespace {

std::filesystem::path FreshFolder() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "ballgate-bench-XXXXXX").string();
  return mkdtemp(tmpl.data()) ? std::filesystem::path(tmpl) : std::filesystem::temp_directory_path();
}

void BM_SaveWhileAnotherProgramReads(benchmark::State& state) {
  const std::filesystem::path dir = FreshFolder(), file = dir / "prefs.db";
  PrefsOptions options;
  options.lockWait = 0.05;  // the game waits 2 s; the frame's side is the same either way
  {
    PrefsStore store;
    store.Open(file, options);
    store.SetInt("TotalGem", 0);
    store.Save();
    store.WaitForWrites();

    sqlite3* reader = nullptr;
    sqlite3_open(file.c_str(), &reader);
    sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM prefs;", nullptr, nullptr, nullptr);
    int gems = 0;
    AllocationScope allocs;
    for (auto _ : state) {
      store.SetInt("TotalGem", ++gems);
      benchmark::DoNotOptimize(store.Save());
    }
    state.counters["allocs_per_save"] =
        AllocationsPer(static_cast<double>(allocs.count()), static_cast<double>(state.iterations()));
    sqlite3_exec(reader, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(reader);
    state.counters["stored"] = store.WaitForWrites() ? 1 : 0;  // the last save went in, after the reader
  }
  std::filesystem::remove_all(dir);
}
// Each commit held up by the reader waits its lock out on the writer thread, so the run is kept short.
BENCHMARK(BM_SaveWhileAnotherProgramReads)->Unit(benchmark::kMicrosecond)->Iterations(40);

}  // namespace

BENCHMARK_MAIN();
