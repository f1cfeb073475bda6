#pragma once
// Writes a record as one compact JSON object (no whitespace between tokens), its members in the
// order they were added. Texts are escaped; bytes that are not UTF-8 become U+FFFD, so a strange
// value never breaks the record.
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

  std::string Compact() const { return out_.empty() ? "{}" : out_ + "}"; }

 private:
  void Key(std::string_view key);
  std::string out_;  // the members so far, without the closing brace
};

}  // namespace engine
