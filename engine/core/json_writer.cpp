/*
 * Builds JSON text by appending to one string. Each Add overload has Key take off the closing
 * brace and write the separator and name, then appends its value and puts the brace back, so the
 * string is a whole object between calls. AppendJsonString and AppendJsonNumber hold the
 * formatting and also work on a caller's own string. Utf8Length decides which bytes outside ASCII
 * may be copied as they are.
 */
#include "engine/core/json_writer.hpp"

#include <charconv>
#include <cmath>

namespace engine {

namespace {

// The length of the well-formed UTF-8 sequence at the start of `s`, or 0 when it is not one
// (a stray continuation byte, a lead byte without its continuations, an overlong form, a
// surrogate or a code point past U+10FFFF).
std::size_t Utf8Length(std::string_view s) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  // The first byte is read unchecked, so `s` must not be empty.
  const unsigned char c = b(0);
  std::size_t n = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // the second byte's range
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    // The lead byte alone cannot rule out every bad form, so the second byte's range narrows. E0
    // 80 80 is overlong and fails because 0x80 < 0xA0; ED A0 80 is a surrogate and fails because
    // 0xA0 > 0x9F.
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // The size is tested first, so a sequence cut off by the end of the text is never read past it.
  if (s.size() < n || b(1) < lo || b(1) > hi) return 0;
  for (std::size_t i = 2; i < n; ++i) {
    if (b(i) < 0x80 || b(i) > 0xBF) return 0;
  }
  return n;
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const std::size_t n = Utf8Length(text.substr(i));
      if (n == 0) {
        out += "\xEF\xBF\xBD";
        // Skipping one byte keeps a good character after a bad lead: C3 41 gives U+FFFD, then A.
        ++i;
      } else {
        out.append(text.substr(i, n));
        i += n;
      }
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          const char esc[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
          out.append(esc, sizeof esc);
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  out += '"';
}

void AppendJsonNumber(std::string& out, double number) {
  if (!std::isfinite(number)) {
    out += "null";
    return;
  }
  char buf[32];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, number);
  const std::string_view text(buf, ec == std::errc() ? static_cast<std::size_t>(end - buf) : 0);
  out.append(text);
  // A whole number still reads as a number with a fraction, as it was written.
  if (text.find_first_of(".e") == std::string_view::npos) out += ".0";
}

void JsonWriter::Key(std::string_view key) {
  out_.pop_back();  // the closing brace
  // A length of 1 means only the opening brace is left, so the first member gets no comma. Earlier
  // keys are not looked up: the same key added twice is written twice.
  if (out_.size() > 1) out_ += ',';
  AppendJsonString(out_, key);
  out_ += ':';
}

JsonWriter& JsonWriter::Add(std::string_view key, std::string_view text) {
  Key(key);
  AppendJsonString(out_, text);
  out_ += '}';
  return *this;
}

JsonWriter& JsonWriter::Add(std::string_view key, double number) {
  Key(key);
  AppendJsonNumber(out_, number);
  out_ += '}';
  return *this;
}

JsonWriter& JsonWriter::Add(std::string_view key, std::int64_t number) {
  Key(key);
  // The longest value, the lowest int64, takes 20 characters.
  char buf[24];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, number);
  out_.append(buf, ec == std::errc() ? static_cast<std::size_t>(end - buf) : 0);
  out_ += '}';
  return *this;
}

JsonWriter& JsonWriter::Add(std::string_view key, bool value) {
  Key(key);
  out_ += value ? "true" : "false";
  out_ += '}';
  return *this;
}

JsonWriter& JsonWriter::Add(std::string_view key, const JsonWriter& object) {
  Key(key);
  out_.append(object.view());
  out_ += '}';
  return *this;
}

}  // namespace engine
