/*
 * Appends text records to one file in the data folder of the running engine and formats UTC
 * stamps. The constructor fixes the path and opens the writer; each append first checks that the
 * writer exists and has not failed.
 */
#include "sdk/json_lines.hpp"

#include "engine/core/date_time.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/line_file.hpp"

namespace sdk {

JsonLinesFile::JsonLinesFile(std::string fileName, std::uintmax_t limitBytes) {
  engine::Engine* engine = engine::Engine::Current();
  if (!engine || engine->dataDir().empty()) return;
  path_ = engine->dataDir() / fileName;
  file_ = engine::LineFile::OpenAtFirstLine(path_, {std::chrono::milliseconds(1000), limitBytes});
}

JsonLinesFile::~JsonLinesFile() = default;
JsonLinesFile::JsonLinesFile(JsonLinesFile&&) noexcept = default;
JsonLinesFile& JsonLinesFile::operator=(JsonLinesFile&&) noexcept = default;

bool JsonLinesFile::Failed() {
  // A null file_ means no engine or no data folder; path_ is then empty, so the refusal is silent.
  if (file_ && !file_->failed()) return false;
  if (!warned_ && !path_.empty()) engine::Log::Warning("Cannot write " + path_.string());
  warned_ = true;
  return true;
}

bool JsonLinesFile::Append(std::string_view record) {
  if (Failed()) return false;
  file_->Append(record, true);
  return true;
}

bool JsonLinesFile::Append(const nlohmann::ordered_json& record) {
  // Indent -1 keeps the record on one line; invalid UTF-8 is replaced, where the default handler
  // would throw.
  const std::string text = record.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  return Append(std::string_view(text));
}

bool JsonLinesFile::WaitWritten(std::chrono::milliseconds timeout) { return !file_ || file_->WaitWritten(timeout); }

// The wall clock, so tests that fix it get exact stamps.
std::string UtcTimestamp() { return engine::DateTime::UtcNow().Iso8601(); }

std::size_t UtcTimestamp(char* out, std::size_t size) { return engine::DateTime::UtcNow().Iso8601(out, size); }

}  // namespace sdk
