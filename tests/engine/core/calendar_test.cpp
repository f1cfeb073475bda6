// Calendar time: the fixed wall clock, local time under TZ, the 64-bit binary form, date texts,
// and the helpers around them (digests, the ordered JSON writer, delays, run-local state).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>

#include "engine/core/date_time.hpp"
#include "engine/core/digest.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/json_writer.hpp"
#include "engine/core/run_local.hpp"
#include "engine/core/wall_clock.hpp"

using namespace engine;

namespace {

// Sets TZ for the test and puts it back.
class Zone {
 public:
  explicit Zone(const char* tz) {
    // The value is copied into a string because the setenv below may overwrite the memory getenv
    // points to.
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", tz, 1);
    // Changing TZ alone is not enough: tzset makes the C library read it again, and not every
    // local time function does that itself.
    tzset();
  }
  ~Zone() {
    if (old_.empty()) unsetenv("TZ"); else setenv("TZ", old_.c_str(), 1);
    tzset();
    // Tests fix the clock while a Zone is alive and never release it themselves, so a fixed time
    // would otherwise leak into the next test.
    WallClock::Release();
  }

 private:
  std::string old_;
};

WallClock::TimePoint Utc(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
  using namespace std::chrono;
  // The sum is taken on the UTC calendar and never looks at TZ, so it gives the same instant
  // whichever Zone is alive. Months and days count from 1.
  return sys_days{year{y} / mo / d} + hours{h} + minutes{mi} + seconds{s} + milliseconds{ms};
}

}  // namespace

TEST(DateTimeTest, LocalTimeFollowsTheZoneAndItsSummerTime) {
  struct Case {
    const char* tz;
    WallClock::TimePoint utc;
    int hour, minute, day;
  };
  // One instant can fall on different days: 23:59 UTC on 1 March is 08:59 on 2 March in Tokyo,
  // nine hours ahead. The New York rows share one UTC hour and differ only by summer time.
  const Case cases[] = {
      {"UTC", Utc(2026, 3, 1, 23, 59, 40), 23, 59, 1},
      {"Asia/Tokyo", Utc(2026, 3, 1, 23, 59, 40), 8, 59, 2},
      {"America/New_York", Utc(2026, 1, 15, 3, 0, 0), 22, 0, 14},  // winter: UTC-5
      {"America/New_York", Utc(2026, 7, 15, 3, 0, 0), 23, 0, 14},  // summer: UTC-4
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tz);
    // Made anew in each round, so its destructor restores TZ and the clock before the next row.
    Zone zone(c.tz);
    WallClock::Fix(c.utc);
    const DateTime now = DateTime::Now();
    EXPECT_EQ(now.kind, DateTime::Kind::Local);
    EXPECT_EQ(now.hour(), c.hour);
    EXPECT_EQ(now.minute(), c.minute);
    EXPECT_EQ(now.day(), c.day);
    // Comparing two separate readings for equality works only because the clock stands still.
    EXPECT_EQ(now.ToUniversal().ticks, DateTime::UtcNow().ticks) << "local and back is the same instant";
  }
}

TEST(DateTimeTest, BinaryFormMarksLocalTimesAndRoundTrips) {
  Zone zone("Europe/Berlin");
  WallClock::Fix(Utc(2026, 6, 30, 22, 15, 7, 250));
  const DateTime utc = DateTime::UtcNow();
  // 2026-06-30 22:15:07.25 UTC in ticks since 0001-01-01.
  const std::int64_t ticks = DateTime::kUnixEpochTicks +
                             std::chrono::duration_cast<std::chrono::seconds>(Utc(2026, 6, 30, 22, 15, 7).time_since_epoch()).count() * DateTime::kTicksPerSecond +
                             2'500'000;
  // The 250 ms are left out of the seconds above and added as 2,500,000 ticks of 100 ns.
  EXPECT_EQ(utc.ticks, ticks);
  const DateTime local = DateTime::Now();
  // 22:15 UTC plus two hours is 00:15 on 1 July, so the local value also crosses a day and a
  // month.
  EXPECT_EQ(local.hour(), 0) << "Berlin in summer is UTC+2";
  EXPECT_EQ(local.day(), 1);
  const std::int64_t binary = local.ToBinary();
  EXPECT_LT(binary, 0) << "a local time's form is negative";
  // The low bits hold the UTC ticks, not the local ones, and bit 63 marks the value as local.
  // Reading it back therefore has to apply the zone again to reach the same local ticks.
  EXPECT_EQ(static_cast<std::uint64_t>(binary), static_cast<std::uint64_t>(ticks) | (1ull << 63));
  const DateTime back = DateTime::FromBinary(binary);
  EXPECT_EQ(back.kind, DateTime::Kind::Local);
  EXPECT_EQ(back.ticks, local.ticks);
  EXPECT_EQ(DateTime::FromBinary(utc.ToBinary()).ticks, utc.ticks);
  EXPECT_EQ(utc.ShortDate(), "06/30/2026");
  EXPECT_EQ(local.ShortDate(), "07/01/2026");
  // The text is written in UTC even for a local value: 00:15 in Berlin becomes 22:15 with a Z.
  EXPECT_EQ(local.Iso8601(), "2026-06-30T22:15:07.250Z");
}

TEST(DigestTest, Md5AndSha256MatchTheirPublishedVectors) {
  EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(Md5Hex("message digest"), "f96b697d7cb7938d525a2f31aaf161d0");
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(JsonWriterTest, KeepsMemberOrderAndEscapesWhateverItIsGiven) {
  JsonWriter inner;
  inner.Add("z", 1).Add("a", 2.5);
  JsonWriter w;
  w.Add("zeta", "last first")
      .Add("alpha", std::string("quote \" back\\slash\nline"))
      .Add("bad", std::string("ok\xFF"))
      .Add("inf", std::numeric_limits<double>::infinity())
      .Add("flag", true)
      .Add("nested", inner);
  // Members keep the order they were added in, so "z" stays before "a". The stray byte FF becomes
  // U+FFFD, the three bytes EF BF BD, and infinity becomes null because JSON has no such number.
  EXPECT_EQ(w.Compact(),
            "{\"zeta\":\"last first\",\"alpha\":\"quote \\\" back\\\\slash\\nline\",\"bad\":\"ok\xEF\xBF\xBD\","
            "\"inf\":null,\"flag\":true,\"nested\":{\"z\":1,\"a\":2.5}}");
  EXPECT_EQ(JsonWriter().Compact(), "{}");
}

TEST(DelayTest, RunsOnRealTimeEvenAtTimeScaleZeroAndCanBeCancelled) {
  Engine e;
  Time::timeScale = 0.f;
  int ran = 0, cancelled = 0;
  DelayRealtime(0.5, [&] { ++ran; });
  const std::uint64_t id = DelayRealtime(0.25, [&] { ++cancelled; });
  EXPECT_TRUE(CancelDelay(id));
  // 29 frames of 1/60 s make about 0.483 s, just short of the half second.
  e.Step(29);
  EXPECT_EQ(ran, 0);
  e.Step(1);
  EXPECT_EQ(ran, 1) << "half a second of real time is 30 frames on the virtual clock";
  EXPECT_EQ(cancelled, 0);
  // Pending delays end with their engine.
  DelayRealtime(1.0, [&] { ++ran; });
  // Only the new delay counts: the first has run and the second was cancelled.
  EXPECT_EQ(e.delays().pending(), 1u);
}

TEST(RunLocalTest, EachEngineRunStartsFresh) {
  // Static, so the same variable outlives both engines and only the change of run can reset it.
  static RunLocal<int> counter;
  {
    Engine first;
    counter.get() = 7;
    EXPECT_EQ(counter.get(), 7);
  }
  Engine second;
  EXPECT_EQ(counter.get(), 0);
}
