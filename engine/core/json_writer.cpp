#include "engine/core/json_writer.hpp"

#include <cmath>
#include <nlohmann/json.hpp>

namespace engine {

namespace {
void Quote(std::string& out, std::string_view text) {
  out += nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
}  // namespace

void JsonWriter::Key(std::string_view key) {
  out_ += out_.empty() ? '{' : ',';
  Quote(out_, key);
  out_ += ':';
}

JsonWriter& JsonWriter::Add(std::string_view key, std::string_view text) {
  Key(key);
  Quote(out_, text);
  return *this;
}

JsonWriter& JsonWriter::Add(std::string_view key, double number) {
  Key(key);
  out_ += std::isfinite(number) ? nlohmann::json(number).dump() : "null";
  return *this;
}

JsonWriter& JsonWriter::Add(std::string_view key, std::int64_t number) {
  Key(key);
  out_ += std::to_string(number);
  return *this;
}

JsonWriter& JsonWriter::Add(std::string_view key, bool value) {
  Key(key);
  out_ += value ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::Add(std::string_view key, const JsonWriter& object) {
  Key(key);
  out_ += object.Compact();
  return *this;
}

}  // namespace engine
