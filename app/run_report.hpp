#pragma once
// What an autoplay run did: one record per stage played and the run's totals, its frame cost and
// its allocations during play; written as JSON (member order kept) and summed up in one line.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace app {

struct StageRecord {
  int stage = 0;                 // the game's stage number (0 is the first)
  int length = 0;                // segments
  std::string ending;            // "castle" or "enemy"
  std::string result;            // "cleared", "failed", or "unfinished" (the run stopped first)
  int retries = 0;
  // Of the last attempt:
  int startBalls = 0;            // starting balls at its first touch (after the upgrades bought)
  int ballsAtGoal = 0;           // shots loaded when the first ball crossed the goal line
  int peakBalls = 0;             // most balls in play at once
  int stageGems = 0;             // gems paid into the total for this stage
  bool castleBroken = false;
  int fastShots = 0;             // shots fired into the gold box
  // Of every attempt, from its start screen to the next start screen (or the give-up).
  double simSeconds = 0;
  // Heap allocations in the frames of play of every attempt (first touch to the end of firing).
  std::uint64_t allocations = 0;
  // Ads over every attempt: interstitials displayed, rewarded videos watched to their reward.
  int interstitials = 0;
  int rewarded = 0;
};

// What became of the daily access report in this run.
struct AccessRecord {
  int attempts = 0;           // posts sent
  long lastResponseCode = 0;  // of the last answer; 0 when none arrived
  std::string result = "pending";  // "sent", "already sent today", "gave up" or "pending"
};

struct FrameStats {
  double median = 0, p99 = 0, max = 0;
};

// Frame costs of a run of any length in a fixed room: counts in bins a percent apart (0.1 us to
// 10 s), so the median and p99 (nearest rank) come within half a percent; the largest is exact.
class FrameHistogram {
 public:
  static constexpr double kLowest = 0.1;   // microseconds; less counts as the lowest bin
  static constexpr double kRatio = 1.01;   // from one bin's lower edge to the next
  static constexpr std::size_t kBins = 1860;

  void Add(double micros);
  std::uint64_t count() const { return count_; }
  FrameStats Stats() const;

 private:
  double Quantile(double q) const;
  std::array<std::uint32_t, kBins> bins_{};
  std::uint64_t count_ = 0;
  double min_ = 0, max_ = 0;
};

// The launch: the splash while the game scene loads behind it.
struct SplashRecord {
  double shownAt = -1;            // game seconds when the game scene was shown (-1: never)
  double loadSeconds = 0;         // the game scene's load, wall time from its start to built
  double longestFrameMicros = 0;  // the longest frame's own work while the splash was up
};

struct RunReport {
  std::uint64_t seed = 0;  // of the random stream: --seed with it repeats the run
  std::vector<StageRecord> stages;
  int totalGem = 0;
  int startBallCount = 0;
  std::int64_t frames = 0;
  double wallSeconds = 0;
  // The game's own work per frame from the first start screen on, and the load before it (the
  // scene built and the frames up to that screen).
  FrameStats frameMicros;
  double loadMicros = 0;
  SplashRecord splash;
  std::uint64_t allocationsDuringPlay = 0;
  double adRevenueUSD = 0;  // paid by every ad impression of the run
  // Frames of the promotion clips the start screen's cross-promotion button showed: the frames its
  // decoder thread had ready (no frame waits for it), so like wallSeconds not repeated by a seed.
  std::uint64_t promoFramesShown = 0;
  int audioAds = 0;       // audio ads shown (after interstitials)
  int reviewPrompts = 0;  // review cards the in-app review API showed
  // A renderer drew frames: the renderer presents them (and reads screenshots back) after its
  // drawing step, so frameMicros and the allocations then include that work.
  bool drawn = false;
  // "done" when every stage asked for was cleared; "interrupted" after Ctrl-C or SIGTERM;
  // otherwise why the run stopped.
  std::string outcome = "done";
  // Why the run's progress could not be (all) stored; empty when it was.
  std::string progressProblem;
  AccessRecord access;
  // Analytics events logged in the run (and the stand-ins' event lines), by name, first seen first.
  std::vector<std::pair<std::string, int>> analyticsEvents;

  bool ok() const { return outcome == "done"; }
  int cleared() const;
};

std::string ToJson(const RunReport& report);
// False, with the reason in `error`, when the file cannot be written.
bool WriteReport(const RunReport& report, const std::filesystem::path& file, std::string& error);
// The progress line of one stage, and the run's summary (several lines).
std::string ProgressLine(const StageRecord& record);
std::string Summary(const RunReport& report);

}  // namespace app
