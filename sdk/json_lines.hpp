#pragma once
// A log of records, one compact JSON object a line, appended to a file of the data folder. The
// lines are written by a thread of the file's own (engine::LineFile) at once after each one, so a
// kill loses at most the lines of that instant and nobody who appends waits on the disk; a record
// written through a reused engine::JsonWriter allocates nothing. A file that grows past its limit
// is moved aside to "<name>.1" (replacing the previous one) and a new one begun.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace engine {
class LineFile;
}

namespace sdk {

class JsonLinesFile {
 public:
  static constexpr std::uintmax_t kDefaultLimit = 10u * 1024u * 1024u;

  // `fileName` inside the running engine's data folder (nothing is written without one), made at
  // the first record.
  explicit JsonLinesFile(std::string fileName, std::uintmax_t limitBytes = kDefaultLimit);
  ~JsonLinesFile();  // writes what is queued
  JsonLinesFile(JsonLinesFile&&) noexcept;
  JsonLinesFile& operator=(JsonLinesFile&&) noexcept;

  // Appends one record (a JSON object's text); false (logged once) without a data folder and once
  // a write has failed (the writer finds that out after the call that failed).
  bool Append(std::string_view record);
  bool Append(const nlohmann::ordered_json& record);
  // Blocks until every record appended so far is in the file (tests, tools; never in a frame).
  bool WaitWritten(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // The file in the running engine's data folder when it was made; empty without one.
  const std::filesystem::path& path() const { return path_; }

 private:
  bool Failed();

  std::filesystem::path path_;
  std::unique_ptr<engine::LineFile> file_;
  bool warned_ = false;
};

// Now, in UTC, as ISO 8601 with milliseconds ("2024-05-01T12:34:56.789Z").
std::string UtcTimestamp();
// The same into `out` (at least kStampSize bytes); its length. Allocates nothing.
inline constexpr std::size_t kStampSize = 48;
std::size_t UtcTimestamp(char* out, std::size_t size);

}  // namespace sdk
