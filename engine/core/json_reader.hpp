#pragma once
// The one way asset and settings files are read: a JSON reader that never crashes on bad input
// and ends a load with one clear message naming the file and the field.
//
// Beyond plain JSON it refuses duplicate keys (naming the key), nesting deeper than kMaxDepth,
// numbers a double cannot hold, and a directory or device where a file belongs. Values echoed in
// messages are cut to a readable length and stripped of control characters.
//
// A loader reads the parsed root through `Object`, whose accessors check type and range and end
// the load with the path of the field ("slots[3].templates[5].groups[0].z: must be ...").
//
//   std::string error = engine::json::LoadFile(path, [&](const engine::json::Object& root) {
//     root.OnlyKnown({"url", "retries"});
//     settings.url = root.Text("url");
//     settings.retries = root.Integer("retries", 0, 10, 3);
//   });
//   // error is empty, or "<path>: <field>: <what is wrong>"
#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace engine::json {

using Json = nlohmann::ordered_json;

inline constexpr int kMaxDepth = 64;            // arrays and objects inside one another
inline constexpr std::size_t kEchoLength = 60;  // characters of a value quoted in a message

// `text` quoted for a message: control characters escaped, cut to about `max` characters with
// the full length said ("\"aaaa…\" (10485760 bytes)").
std::string Echo(std::string_view text, std::size_t max = kEchoLength);

// Parses `text` into `out`. False, with the reason in `error` (no file name), on bad JSON, a
// duplicate key, nesting beyond kMaxDepth or a number out of range.
bool Parse(std::string_view text, Json& out, std::string& error);

// Reads a whole regular file. False, with "<file>: <why>" in `error`, for a missing or unreadable
// file, a directory or anything else that is not a plain file.
bool ReadFile(const std::filesystem::path& file, std::string& text, std::string& error);

// The first fault found ends a load; thrown by Fail and the accessors, caught by Load.
struct Fault {
  std::string message;
};
// `where` is the path of the field; empty at the top of the file.
[[noreturn]] void Fail(const std::string& where, const std::string& what);

// "a number", "a string", ... for "found ..." messages.
std::string KindOf(const Json& value);
// A number as a message shows it (shortest form, "1e+300").
std::string Num(double value);
// "base.key" (the key echoed when it is not a plain name), or "key" at the top.
std::string Join(const std::string& base, std::string_view key);
// "base.key[i]"
std::string Item(const std::string& base, std::string_view key, std::size_t index);

// One object of a file, with the path that names it in messages. Fails when `value` is not an
// object. The value must outlive the view.
class Object {
 public:
  Object(const Json& value, std::string path);

  const std::string& path() const { return path_; }
  const Json& value() const { return v_; }
  bool Has(std::string_view key) const;
  std::string Field(std::string_view key) const { return Join(path_, key); }

  // Every member must be one of `known`: a misspelt field is an error, not a silent default.
  void OnlyKnown(std::initializer_list<std::string_view> known) const;

  const Json& Required(std::string_view key) const;
  // A number from `lo` to `hi`; `fallback` when absent (missing is an error without one).
  double Number(std::string_view key, double lo, double hi, std::optional<double> fallback = std::nullopt) const;
  // A whole number from `lo` to `hi` (2.0 counts as whole).
  int Integer(std::string_view key, int lo, int hi, std::optional<int> fallback = std::nullopt) const;
  bool Bool(std::string_view key, std::optional<bool> fallback = std::nullopt) const;
  // A string; `fallback` when absent (missing is an error without one).
  std::string Text(std::string_view key, std::optional<std::string> fallback = std::nullopt) const;
  // One of `choices`; a message lists them.
  std::string Choice(std::string_view key, std::initializer_list<std::string_view> choices,
                     std::optional<std::string> fallback = std::nullopt) const;
  // An array of `minCount` to `maxCount` entries; an absent one is empty when not `required`.
  const Json& Array(std::string_view key, std::size_t minCount, std::size_t maxCount, bool required = true) const;

 private:
  const Json* Find(std::string_view key) const;
  const Json& v_;
  std::string path_;
};

// Parses `text` and runs `read` on its root object. Returns "" on success, else
// "<fileName>: <message>". Nothing escapes: every fault becomes the message.
template <class Read>
std::string Load(std::string_view text, std::string_view fileName, Read&& read);

// ReadFile, then Load.
template <class Read>
std::string LoadFile(const std::filesystem::path& file, Read&& read);

// --- implementation of the templates ---------------------------------------------------------

namespace detail {
std::string Prefixed(std::string_view fileName, std::string_view message);
std::string Unexpected(const char* what);
}  // namespace detail

template <class Read>
std::string Load(std::string_view text, std::string_view fileName, Read&& read) {
  try {
    Json root;
    std::string error;
    if (!Parse(text, root, error)) return detail::Prefixed(fileName, error);
    read(Object(root, ""));
    return {};
  } catch (const Fault& f) {
    return detail::Prefixed(fileName, f.message);
  } catch (const std::exception& e) {
    return detail::Prefixed(fileName, detail::Unexpected(e.what()));
  }
}

template <class Read>
std::string LoadFile(const std::filesystem::path& file, Read&& read) {
  std::string text, error;
  if (!ReadFile(file, text, error)) return error;
  return Load(text, file.string(), std::forward<Read>(read));
}

}  // namespace engine::json
