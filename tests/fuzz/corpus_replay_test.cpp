// The loaders' fuzz corpus, replayed through the fuzz target's own entry point: every input the
// fuzzer kept (and every input it once found wrong) still loads or is refused cleanly.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

TEST(LoaderFuzzCorpusTest, EveryKeptInputLoadsOrIsRefusedCleanly) {
  std::size_t inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(BALLGATE_FUZZ_CORPUS)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    const std::string bytes = s.str();
    SCOPED_TRACE(entry.path().filename().string());
    EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0);
    ++inputs;
  }
  EXPECT_GT(inputs, 0u) << "the corpus is in " << BALLGATE_FUZZ_CORPUS;
}
