#pragma once
// A log of records, one compact JSON object a line, appended to a file of the data folder and
// flushed after every line, so a kill loses at most the line being written. A file that grows past
// its limit is moved aside to "<name>.1" (replacing the previous one) and a new one begun.
#include <cstdint>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace sdk {

class JsonLinesFile {
 public:
  static constexpr std::uintmax_t kDefaultLimit = 10u * 1024u * 1024u;

  // `fileName` inside the running engine's data folder (nothing is written without one).
  explicit JsonLinesFile(std::string fileName, std::uintmax_t limitBytes = kDefaultLimit)
      : fileName_(std::move(fileName)), limit_(limitBytes) {}

  // Appends the record; false (logged once) when the file cannot be written.
  bool Append(const nlohmann::ordered_json& record);
  // The file of the running engine's data folder; empty without one.
  std::filesystem::path path() const;

 private:
  std::string fileName_;
  std::uintmax_t limit_;
  bool warned_ = false;
};

// Now, in UTC, as ISO 8601 with milliseconds ("2024-05-01T12:34:56.789Z").
std::string UtcTimestamp();

}  // namespace sdk
