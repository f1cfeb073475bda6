// Whole-file writes checked through their close: a full disk is a failure, never an empty file
// reported as written.
#include "engine/core/file_write.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>

#include "tests/support/temp_dir.hpp"

using engine::WriteWholeFile;

TEST(FileWriteTest, EveryFailureIsReportedAndLeavesNoHalfFile) {
  TempDir dir;
  const std::filesystem::path file = dir.path() / "report.json";
  std::string error;
  ASSERT_TRUE(WriteWholeFile(file, "{\"outcome\": \"done\"}\n", error)) << error;
  std::stringstream back;
  back << std::ifstream(file).rdbuf();
  EXPECT_EQ(back.str(), "{\"outcome\": \"done\"}\n");

  EXPECT_FALSE(WriteWholeFile("/dev/full", "{}", error)) << "the bytes stay in a buffer until the close";
  EXPECT_EQ(error, "/dev/full: cannot be written (No space left on device)");
  EXPECT_TRUE(std::filesystem::exists("/dev/full")) << "a device is never removed";
  EXPECT_FALSE(WriteWholeFile(dir.path(), "{}", error));
  EXPECT_EQ(error, dir.path().string() + ": cannot be written (Is a directory)");

  // A disk that fills up half way: the process may write 4 KiB per file.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::string why;
    const bool wrote = WriteWholeFile(dir.path() / "shot.png", std::string(100000, 'p'), why);
    _exit(!wrote && why.find("File too large") != std::string::npos && !std::filesystem::exists(dir.path() / "shot.png")
              ? 0
              : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a short write fails and its file is removed";
}
