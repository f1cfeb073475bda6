/*
 * Turns a file into a checked JSON tree and reads typed fields out of it. ReadFile supplies the
 * text, Parse feeds it through Builder, and a loader then wraps the root in Object and asks for
 * fields. The first two report failure by returning false with a message in `error`; the Object
 * accessors instead throw Fault through Fail. Both sides name places with Join and quote input
 * with Echo, so paths and values look alike in all messages.
 */
#include "engine/core/json_reader.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace engine::json {

namespace {

// Decides whether Join may show a key bare. A dot or bracket in a key would read as path syntax,
// so such a key is quoted: "a.b" under x becomes x."a.b".
bool IsPlainName(std::string_view key) {
  if (key.empty() || key.size() > 40) return false;
  for (char c : key) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// Length of the valid UTF-8 sequence at the start of `s`, or 0 when it is not one.
std::size_t Utf8Length(std::string_view s) {
  // Reads s[0] at once, so `s` must not be empty.
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(0);
  // The lead byte's high bits give the length: 0xC3 >> 5 is 6, so 2 bytes; 0xE2 >> 4 is 0xE, so 3.
  // A stray continuation byte such as 0x80 matches nothing and gives 0.
  std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  // The size test keeps the loop below inside `s` when a sequence is cut off at the end. 0xC0 and
  // 0xC1 could only start an overlong form of an ASCII character.
  if (n == 0 || n > s.size() || (n == 2 && c < 0xC2)) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0;
  }
  return n;
}

// Printable and valid text: quotes and backslashes escaped, control characters and bytes that
// are not UTF-8 written as \xNN.
std::string Escaped(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  // A whole sequence is copied at once, but anything escaped advances one byte, so reading picks
  // up again right after a bad byte: a, 0xFF, b becomes a\xffb.
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const std::size_t n = Utf8Length(s.substr(i));
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (n == 0 || c < 0x20 || c == 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out.append(s.substr(i, n));
      i += n;
      continue;
    }
    ++i;
  }
  return out;
}

// A long path keeps its two ends.
std::string Shortened(const std::string& path) {
  // Counted in bytes: a path of 150 loses its middle 70.
  if (path.size() <= 100) return path;
  return path.substr(0, 40) + "…" + path.substr(path.size() - 40);
}

// Builds the document through the parser's event interface, so that depth, duplicate keys and
// numbers are checked as they are read and a deep file never reaches a recursive walk.
class Builder {
 public:
  // parse_error takes a non-empty `error` as a stop already reported, so the string must be empty
  // when parsing starts.
  Builder(Json& root, std::string& error) : root_(root), error_(error) { stack_.reserve(kMaxDepth); }

  bool null() { return Put(Json(nullptr)); }
  bool boolean(bool v) { return Put(Json(v)); }
  bool number_integer(Json::number_integer_t v) { return Put(Json(v)); }
  bool number_unsigned(Json::number_unsigned_t v) { return Put(Json(v)); }
  bool number_float(Json::number_float_t v, const std::string& token) {
    // Quotes the token because the value, once infinite, no longer shows what was written.
    if (!std::isfinite(v)) return Stop(Here(), "the number " + Echo(token) + " is too large");
    return Put(Json(v));
  }
  bool string(std::string& v) { return Put(Json(std::move(v))); }
  bool binary(Json::binary_t&) { return Stop(Where(), "binary data is not JSON"); }

  bool start_object(std::size_t) { return Open(Json::object()); }
  bool start_array(std::size_t) { return Open(Json::array()); }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }

  bool key(std::string& k) {
    Json& top = *stack_.back();
    // emplace in Put leaves an existing key alone, so without this check the second value would be
    // dropped, and for a container Last would return the wrong member.
    if (top.contains(k)) return Stop(Where(), "the key " + Echo(k) + " appears twice");
    key_ = std::move(k);
    return true;
  }

  bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& ex) {
    if (!error_.empty()) return false;  // stopped by this builder; the parser reports it again
    // 406 is the library's own number overflow error; it gets the same wording as number_float.
    if (ex.id == 406) return Stop(Here(), "the number " + Echo(token) + " is too large");
    // "[json.exception.parse_error.101] parse error at line 2, column 3: syntax error ...;
    // last read: '<token>'": keep the words, echo the token cut short.
    std::string what = ex.what();
    if (const std::size_t cut = what.find("] "); cut != std::string::npos) what.erase(0, cut + 2);
    if (const std::size_t last = what.find("; last read: "); last != std::string::npos) {
      // Drops everything from here on, as the token may be very long; Echo puts back a short form.
      what.erase(last);
      what += "; last read: " + Echo(token);
    }
    (void)position;
    error_ = "not valid JSON: " + what;
    return false;
  }

 private:
  // Adds a finished value or an empty container to the innermost open one. In an object it uses up
  // key_, which key() has set just before.
  bool Put(Json v) {
    if (stack_.empty()) {
      root_ = std::move(v);
      return true;
    }
    Json& top = *stack_.back();
    if (top.is_array()) {
      top.push_back(std::move(v));
    } else {
      top.emplace(std::move(key_), std::move(v));
    }
    return true;
  }

  // The element Put has just added. back() is right for objects too, since ordered_json keeps
  // members in insertion order.
  Json* Last() {
    if (stack_.empty()) return &root_;
    Json& top = *stack_.back();
    if (top.is_array()) return &top.back();
    return &top.get_ref<Json::object_t&>().back().second;
  }

  bool Open(Json container) {
    // Checked before anything is added: with kMaxDepth at 64, the 64th nested container opens and
    // the 65th is refused.
    if (stack_.size() >= static_cast<std::size_t>(kMaxDepth)) {
      return Stop(Where(), "nested deeper than " + std::to_string(kMaxDepth) + " levels");
    }
    Put(std::move(container));
    // Last must run while the parent is still on top. The container is then filled in place, which
    // is why Close has nothing to attach.
    stack_.push_back(Last());
    return true;
  }

  bool Close() {
    stack_.pop_back();
    return true;
  }

  // The path of the container being read ("slots[3].templates"); empty at the top.
  std::string Where() const {
    std::string path;
    // Each open container is the last element of the one before it on the stack. For
    // slots[3].templates the stack holds the root, the slots array, its fourth entry and the
    // templates array: the root gives "slots", the array of size 4 gives "[3]", the entry gives
    // ".templates". The top itself adds nothing.
    for (std::size_t i = 0; i + 1 < stack_.size(); ++i) {
      const Json& c = *stack_[i];
      if (c.is_array()) {
        path += '[';
        path += std::to_string(c.size() - 1);
        path += ']';
      } else {
        path = Join(path, c.get_ref<const Json::object_t&>().back().first);
      }
    }
    return path;
  }

  // The path of the value being read: the container's path and the key or index it goes under.
  std::string Here() const {
    if (stack_.empty()) return {};
    const Json& top = *stack_.back();
    // The value is not stored yet, so its index is size(), not size() - 1 as in Where.
    if (top.is_array()) return Where() + "[" + std::to_string(top.size()) + "]";
    return Join(Where(), key_);
  }

  // Returning false is what makes the parser stop, so handlers return this result directly.
  bool Stop(const std::string& where, const std::string& what) {
    error_ = where.empty() ? what : Shortened(where) + ": " + what;
    return false;
  }

  Json& root_;
  std::string& error_;
  // The open containers, outermost first. The pointers stay valid because elements are added to
  // the top one alone, so no array or object holding an open container reallocates.
  std::vector<Json*> stack_;
  std::string key_;
};

}  // namespace

std::string Echo(std::string_view text, std::size_t max) {
  // `max` counts bytes of the raw text; escaping comes afterwards and can make the result longer.
  if (text.size() <= max) return "\"" + Escaped(text) + "\"";
  std::size_t cut = max;
  // Never split a UTF-8 sequence: back up to the start of one.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return "\"" + Escaped(text.substr(0, cut)) + "…\" (" + std::to_string(text.size()) + " bytes)";
}

bool Parse(std::string_view text, Json& out, std::string& error) {
  error.clear();
  Json root;
  Builder builder(root, error);
  bool ok = false;
  try {
    // The last two arguments make text after the root value an error and refuse comments.
    ok = Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json, true, false);
  } catch (const std::exception& e) {
    error = detail::Unexpected(e.what());
    return false;
  }
  if (!ok) {
    if (error.empty()) error = "not valid JSON";
    return false;
  }
  // `out` is assigned on success alone; a failed parse leaves it as it was.
  out = std::move(root);
  return true;
}

bool ReadFile(const std::filesystem::path& file, std::string& text, std::string& error) {
  const std::string name = file.string();
  struct stat st {};
  // The type is checked before opening, since opening a pipe could block and a directory may open
  // without error. stat follows links, so a link to a regular file passes.
  if (::stat(file.c_str(), &st) != 0) {
    error = name + ": cannot be read (" + (errno == ENOENT ? std::string("no such file") : std::strerror(errno)) + ")";
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    error = name + ": is a directory, not a file";
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = name + ": is not a regular file";
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = name + ": cannot be read (not readable)";
    return false;
  }
  std::ostringstream s;
  // An empty file sets the failbit of `s`, which is not tested, so it yields empty text and
  // success; Parse then rejects it.
  s << in.rdbuf();
  if (in.bad()) {
    error = name + ": cannot be read (a read failed)";
    return false;
  }
  text = std::move(s).str();
  return true;
}

void Fail(const std::string& where, const std::string& what) {
  // Fault does not derive from std::exception, so a handler for that type alone lets it through.
  throw Fault{where.empty() ? what : where + ": " + what};
}

std::string KindOf(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::string: return "a string";
    case Json::value_t::array: return "an array";
    case Json::value_t::object: return "an object";
    case Json::value_t::binary: return "binary data";
    case Json::value_t::discarded: return "nothing";
    // Signed, unsigned and floating-point values all land here.
    default: return "a number";
  }
}

std::string Num(double v) {
  std::ostringstream s;
  // Six significant digits, the stream default: 1234567 shows as 1.23457e+06, so this suits
  // messages and not storage.
  s << v;
  return s.str();
}

std::string Join(const std::string& base, std::string_view key) {
  const std::string k = IsPlainName(key) ? std::string(key) : Echo(key, 24);
  return base.empty() ? k : base + "." + k;
}

std::string Item(const std::string& base, std::string_view key, std::size_t i) {
  return Join(base, key) + "[" + std::to_string(i) + "]";
}

// --- Object ----------------------------------------------------------------------------------

Object::Object(const Json& value, std::string path) : v_(value), path_(std::move(path)) {
  // Checked once here, so the accessors can treat v_ as an object.
  if (!v_.is_object()) Fail(path_, "must be an object, found " + KindOf(v_));
}

const Json* Object::Find(std::string_view key) const {
  auto it = v_.find(key);
  // A key whose value is null counts as present: the accessors then report the wrong kind instead
  // of using the fallback.
  return it == v_.end() ? nullptr : &*it;
}

bool Object::Has(std::string_view key) const { return Find(key) != nullptr; }

void Object::OnlyKnown(std::initializer_list<std::string_view> known) const {
  for (auto it = v_.begin(); it != v_.end(); ++it) {
    bool ok = false;
    for (std::string_view k : known) ok = ok || it.key() == k;
    // Members are visited in file order, so the first unknown one in the file is named.
    if (!ok) Fail(Field(it.key()), "unknown field");
  }
}

const Json& Object::Required(std::string_view key) const {
  const Json* j = Find(key);
  if (!j) Fail(Field(key), "missing");
  return *j;
}

double Object::Number(std::string_view key, double lo, double hi, std::optional<double> fallback) const {
  const Json* j = Find(key);
  if (!j) {
    // The fallback is returned as given, without a check against `lo` and `hi`; the same goes for
    // Integer.
    if (fallback) return *fallback;
    Fail(Field(key), "missing");
  }
  if (!j->is_number()) Fail(Field(key), "must be a number, found " + KindOf(*j));
  const double d = j->get<double>();
  if (!std::isfinite(d) || d < lo || d > hi) {
    Fail(Field(key), "must be from " + Num(lo) + " to " + Num(hi) + ", found " + Num(d));
  }
  return d;
}

int Object::Integer(std::string_view key, int lo, int hi, std::optional<int> fallback) const {
  const Json* j = Find(key);
  if (!j) {
    if (fallback) return *fallback;
    Fail(Field(key), "missing");
  }
  const bool whole =
      j->is_number_integer() || (j->is_number_float() && std::floor(j->get<double>()) == j->get<double>());
  if (!whole)
    Fail(Field(key), "must be a whole number, found " + (j->is_number() ? Num(j->get<double>()) : KindOf(*j)));
  const double d = j->get<double>();
  // Compared as double before the cast, because converting a double outside int's range is
  // undefined. Every 32-bit int is exact in a double, so the limits are too.
  if (d < lo || d > hi) Fail(Field(key), "must be from " + Num(lo) + " to " + Num(hi) + ", found " + Num(d));
  return static_cast<int>(d);
}

bool Object::Bool(std::string_view key, std::optional<bool> fallback) const {
  const Json* j = Find(key);
  if (!j) {
    if (fallback) return *fallback;
    Fail(Field(key), "missing");
  }
  // No conversion: 0, 1 and "true" are refused.
  if (!j->is_boolean()) Fail(Field(key), "must be true or false, found " + KindOf(*j));
  return j->get<bool>();
}

std::string Object::Text(std::string_view key, std::optional<std::string> fallback) const {
  const Json* j = Find(key);
  if (!j) {
    if (fallback) return *fallback;
    Fail(Field(key), "missing");
  }
  if (!j->is_string()) Fail(Field(key), "must be a string, found " + KindOf(*j));
  return j->get<std::string>();
}

std::string Object::Choice(std::string_view key, std::initializer_list<std::string_view> choices,
                           std::optional<std::string> fallback) const {
  const Json* j = Find(key);
  if (!j && fallback) return *fallback;
  // Without a fallback, a missing key makes Required throw, so `v` is always a real value.
  const Json& v = j ? *j : Required(key);
  if (v.is_string()) {
    for (std::string_view c : choices) {
      if (v.get_ref<const std::string&>() == c) return std::string(c);
    }
  }
  std::string list;
  std::size_t i = 0;
  for (std::string_view c : choices) {
    // Three choices read "a", "b" or "c"; two read "a" or "b".
    list += (i == 0 ? "" : i + 1 == choices.size() ? " or " : ", ") + std::string("\"") + std::string(c) + "\"";
    ++i;
  }
  Fail(Field(key),
       "must be " + list + ", found " + (v.is_string() ? Echo(v.get_ref<const std::string&>()) : KindOf(v)));
}

const Json& Object::Array(std::string_view key, std::size_t minCount, std::size_t maxCount, bool required) const {
  // Static, so the reference returned for an absent array stays valid after the call.
  static const Json kEmpty = Json::array();
  const Json* j = Find(key);
  if (!j) {
    // Being optional does not waive the minimum: an absent array with minCount 2 still fails as
    // missing.
    if (!required && minCount == 0) return kEmpty;
    Fail(Field(key), "missing");
  }
  if (!j->is_array()) Fail(Field(key), "must be an array, found " + KindOf(*j));
  if (j->size() < minCount || j->size() > maxCount) {
    const std::string found = ", found " + std::to_string(j->size());
    Fail(Field(key), minCount == maxCount ? "must hold exactly " + std::to_string(minCount) + " entries" + found
                                          : "must hold " + std::to_string(minCount) + " to " +
                                                std::to_string(maxCount) + " entries" + found);
  }
  return *j;
}

namespace detail {
std::string Prefixed(std::string_view fileName, std::string_view message) {
  return std::string(fileName) + ": " + std::string(message);
}
std::string Unexpected(const char* what) {
  const std::string_view w(what);
  // Cut at 200 bytes, so a long exception text still makes a readable message.
  return "cannot be read: " + (w.size() <= 200 ? std::string(w) : std::string(w.substr(0, 200)) + "…");
}
}  // namespace detail

}  // namespace engine::json
