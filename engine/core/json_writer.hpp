#pragma once
// Writes a record as one compact JSON object (no whitespace between tokens), its members in the
// order they were added. Texts are escaped; bytes that are not UTF-8 become U+FFFD, so a strange
// value never breaks the record. A writer kept and cleared for each record keeps its room, so once
// it has grown to its records' size, writing allocates nothing (event lines on hot paths).
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

class JsonWriter {
 public:
  JsonWriter& Add(std::string_view key, std::string_view text);
  JsonWriter& Add(std::string_view key, const char* text) { return Add(key, std::string_view(text)); }
  JsonWriter& Add(std::string_view key, const std::string& text) { return Add(key, std::string_view(text)); }
  JsonWriter& Add(std::string_view key, double number);  // not finite: null
  JsonWriter& Add(std::string_view key, std::int64_t number);
  JsonWriter& Add(std::string_view key, int number) { return Add(key, static_cast<std::int64_t>(number)); }
  JsonWriter& Add(std::string_view key, bool value);
  // A nested object.
  JsonWriter& Add(std::string_view key, const JsonWriter& object);

  // The record so far: "{}" without members. Valid until the writer changes.
  std::string_view view() const { return out_; }
  std::string Compact() const { return out_; }
  // Empties the record; the room stays.
  void Clear() { out_.assign("{}"); }
  void Reserve(std::size_t bytes) { out_.reserve(bytes); }

 private:
  void Key(std::string_view key);
  std::string out_ = "{}";  // always a whole object: members go in before the closing brace
};

// Appends `text` as a JSON string: quoted, escaped, bytes that are not UTF-8 as U+FFFD.
void AppendJsonString(std::string& out, std::string_view text);
// Appends the shortest text that reads back as `number`; null when it is not finite.
void AppendJsonNumber(std::string& out, double number);

}  // namespace engine
