/*
 * Writes through C stdio and folds the outcome of write, flush and close into one error code,
 * which decides between success and cleanup.
 */
#include "engine/core/file_write.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace engine {

bool WriteWholeFile(const std::filesystem::path& file, std::string_view bytes, std::string& error) {
  std::FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) {
    error = file.string() + ": cannot be written (" + std::strerror(errno) + ")";
    return false;
  }
  int why = 0;
  auto failed = [&why] {
    // Keeps the first failure, since later steps may change errno; EIO stands in when a step fails
    // without setting it.
    if (why == 0) why = errno != 0 ? errno : EIO;
  };
  errno = 0;
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) failed();
  if (std::fflush(f) != 0) failed();
  // Runs even after a failed write, to release the handle.
  if (std::fclose(f) != 0) failed();
  if (why == 0) return true;
  error = file.string() + ": cannot be written (" + std::strerror(why) + ")";
  // Leave no truncated file that looks like a result; a device (/dev/full) stays as it is.
  struct stat st {};
  if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) std::remove(file.c_str());
  return false;
}

}  // namespace engine
