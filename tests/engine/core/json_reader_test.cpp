// The shared JSON reader on hostile input: every fault ends in one short message naming the
// field, never in a crash, an exception or a screenful of echoed data.
#include "engine/core/json_reader.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/temp_dir.hpp"

using namespace engine::json;

namespace {
// `text` owns its data because several cases are generated, and `error` is only a fragment to look
// for, not the whole message.
struct Hostile {
  const char* what;
  std::string text;
  const char* error;  // what the message must hold
};

// Nested(2, true) gives "[[]]" and Nested(2, false) gives "[[".
std::string Nested(std::size_t depth, bool closed) {
  return std::string(depth, '[') + (closed ? std::string(depth, ']') : std::string());
}
}  // namespace

TEST(JsonReaderTest, HostileTextEndsInOneShortMessage) {
  // 10 << 20 is 10,485,760, the byte count the repeated-key message must show.
  const std::string tenMegabytes(10 << 20, 'x');
  const std::vector<Hostile> cases = {
      {"a number beyond a double", R"({"a": {"b": [1, 1e400]}})", "a.b[1]: the number \"1e400\" is too large"},
      {"a million digits", "{\"n\": " + std::string(1000000, '9') + "}", "n: the number \"99999"},
      {"deep nesting, closed", Nested(100000, true), "nested deeper than 64 levels"},
      {"deep nesting, open", Nested(100000, false), "nested deeper than 64 levels"},
      {"deep objects",
       [] {
         // 70 objects inside each other, to show that the depth limit counts objects as well as
         // arrays.
         std::string s;
         for (int i = 0; i < 70; ++i) s += "{\"k\":";
         return s + "1" + std::string(70, '}');
       }(),
       "nested deeper than 64 levels"},
      {"a duplicate key", R"({"slots": [{"z": 1, "z": 2}]})", "slots[0]: the key \"z\" appears twice"},
      {"a duplicate key at the top", R"({"a": 1, "b": 2, "a": 3})", "the key \"a\" appears twice"},
      {"an unterminated ten-megabyte string", "{\"a\": \"" + tenMegabytes, "not valid JSON: parse error"},
      {"a ten-megabyte key, repeated", "{\"" + tenMegabytes + "\": 1, \"" + tenMegabytes + "\": 2}",
       "(10485760 bytes) appears twice"},
      {"empty text", "", "not valid JSON"},
      {"trailing garbage", "{} x", "not valid JSON"},
      {"invalid UTF-8", "{\"a\": \"\xff\"}", "not valid JSON"},
  };
  for (const Hostile& c : cases) {
    // Fresh for each case, so a message left by the previous one cannot satisfy the check.
    Json out;
    std::string error;
    EXPECT_FALSE(Parse(c.text, out, error)) << c.what;
    EXPECT_NE(error.find(c.error), std::string::npos)
        << c.what << ":\n  got      " << error << "\n  expected " << c.error;
    // The inputs run to megabytes, so this bound fails as soon as one value is echoed whole.
    EXPECT_LT(error.size(), 300u) << c.what << ": an echoed value is cut short";
  }
  // Just inside the limit still reads.
  Json out;
  std::string error;
  // The limit is inclusive: exactly kMaxDepth levels are accepted.
  EXPECT_TRUE(Parse(Nested(kMaxDepth, true), out, error)) << error;
}

TEST(JsonReaderTest, EchoedValuesAreCutAndEscaped) {
  EXPECT_EQ(Echo("plain"), "\"plain\"");
  // Quotes and newlines get their usual short escapes, and the escape byte is spelled out as \x1b.
  // Sent raw, this sequence would clear a terminal.
  EXPECT_EQ(Echo("a\"b\n\x1b[2J"), "\"a\\\"b\\n\\x1b[2J\"") << "no terminal control reaches the log";
  // C3 would open a two-byte sequence, but nothing follows it, so it is shown as a byte just like
  // FF.
  EXPECT_EQ(Echo("a\xff\xc3"), "\"a\\xff\\xc3\"") << "bytes that are not UTF-8";
  // The limit counts bytes of the input, and the full size is added after a cut. Nine letters and
  // one three-byte character are 12 bytes: a limit of 10 falls inside the character, so the cut
  // moves back to 9.
  const std::string cut = Echo(std::string(1000, 'y'), 10);
  EXPECT_EQ(cut, "\"yyyyyyyyyy…\" (1000 bytes)");
  // A cut never splits a UTF-8 sequence.
  EXPECT_EQ(Echo("aaaaaaaaa级", 10), "\"aaaaaaaaa…\" (12 bytes)");

  // Through a loader: a 10 MB value is echoed once, cut; a long key in a path too.
  const std::string big(10 << 20, 'k');
  std::string error = Load("{\"kind\": \"" + big + "\"}", "gates.json", [](const Object& o) {
    // The result is not needed; the call itself reports the value that is not among the choices.
    o.Choice("kind", {"plus", "minus"});
  });
  // rfind with position 0 matches only at the start, so this checks the prefix: file, field,
  // choices, then the cut value.
  EXPECT_EQ(error.rfind("gates.json: kind: must be \"plus\" or \"minus\", found \"kkk", 0), 0u) << error.substr(0, 200);
  EXPECT_LT(error.size(), 200u);
  // Here the oversized text is the key, which would otherwise enter the message as part of the
  // path.
  error = Load("{\"" + big + "\": 1}", "gates.json", [](const Object& o) { o.OnlyKnown({"kind"}); });
  EXPECT_NE(error.find("(10485760 bytes): unknown field"), std::string::npos) << error.substr(0, 200);
  EXPECT_LT(error.size(), 200u);
}

TEST(JsonReaderTest, FilesNameTheirFaultAndLoadersNameTheField) {
  TempDir dir;
  std::string text, error;
  EXPECT_FALSE(ReadFile(dir.path() / "none.json", text, error));
  EXPECT_EQ(error, (dir.path() / "none.json").string() + ": cannot be read (no such file)");
  std::filesystem::create_directory(dir.path() / "settings.json");
  EXPECT_FALSE(ReadFile(dir.path() / "settings.json", text, error));
  EXPECT_EQ(error, (dir.path() / "settings.json").string() + ": is a directory, not a file");
  // /dev/zero has no end, so reading until end of file would never return.
  EXPECT_FALSE(ReadFile("/dev/zero", text, error)) << "a device is never read to its end";
  EXPECT_EQ(error, "/dev/zero: is not a regular file");

  // The stream is a temporary that closes at the end of this statement, so the text is in the file
  // before LoadFile opens it.
  std::ofstream(dir.path() / "s.json") << R"({"url": "http://127.0.0.1/a", "retries": 11, "on": true})";
  struct {
    std::string url;
    int retries = 0;
  } settings;
  error = LoadFile(dir.path() / "s.json", [&](const Object& root) {
    // Passes, since all three keys are listed; "on" is allowed even though this loader never reads
    // it.
    root.OnlyKnown({"url", "retries", "on"});
    settings.url = root.Text("url");
    // 11 lies outside 0 to 10, so the load fails here with `url` already assigned. A loader that
    // must change everything or nothing has to fill a temporary first.
    settings.retries = root.Integer("retries", 0, 10);
  });
  EXPECT_EQ(error, (dir.path() / "s.json").string() + ": retries: must be from 0 to 10, found 11");
  EXPECT_EQ(settings.url, "http://127.0.0.1/a") << "fields before the fault were read";

  // Accessors: absent with a fallback, wrong types named.
  error = Load(R"({"on": 1, "n": null})", "s.json", [](const Object& root) {
    // The last argument is the fallback returned for an absent key, so absence is no fault here.
    EXPECT_EQ(root.Integer("missing", 0, 5, 3), 3);
    EXPECT_TRUE(root.Bool("absent", true));
    // A number is not converted: 1 does not count as true, and without this rule the load would
    // succeed.
    root.Bool("on");
  });
  EXPECT_EQ(error, "s.json: on: must be true or false, found a number");
  // The callback is empty, so the fault comes from the check of the root itself.
  EXPECT_EQ(Load("[1]", "s.json", [](const Object&) {}), "s.json: must be an object, found an array");
}
