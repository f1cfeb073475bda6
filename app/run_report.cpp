/*
 * Gathers frame costs in a fixed-size histogram and turns a run report into text. Add puts each
 * cost in a logarithmic bin, and Stats reads the median and p99 back from the bin counts, with the
 * maximum kept apart. ToJson builds the full report that WriteReport stores, while ProgressLine
 * and Summary format the short texts for people.
 */
#include "app/run_report.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/file_write.hpp"
#include "engine/core/json_reader.hpp"

namespace app {

void FrameHistogram::Add(double micros) {
  if (!(micros >= 0)) micros = 0;  // a clock that stepped back, or no number
  std::size_t bin = 0;
  if (micros > kLowest) {
    // A cost of 0.2 gives log(2) / log(1.01) = 69.66, cut to 69, plus 1: bin 70, which spans about
    // 0.1987 to 0.2007. Bin 0 is left for costs up to kLowest.
    bin = static_cast<std::size_t>(std::log(micros / kLowest) / std::log(kRatio)) + 1;
    // Costs beyond about 10.7 s share the last bin; max_ still holds their exact value.
    bin = std::min(bin, kBins - 1);
  }
  bins_[bin] += 1;
  // The first cost seeds both ends, otherwise the initial 0 would stay the minimum. count_ must
  // therefore grow after these lines.
  min_ = count_ == 0 ? micros : std::min(min_, micros);
  max_ = count_ == 0 ? micros : std::max(max_, micros);
  ++count_;
}

double FrameHistogram::Quantile(double q) const {
  // Nearest rank: for 150 frames p99 is ceil(148.5), the 149th smallest. count_ must not be 0,
  // because clamp needs its lower bound at or below the upper one.
  const auto rank = std::clamp<std::uint64_t>(static_cast<std::uint64_t>(std::ceil(q * static_cast<double>(count_))), 1, count_);
  std::uint64_t seen = 0;
  for (std::size_t i = 0; i < kBins; ++i) {
    seen += bins_[i];
    if (seen < rank) continue;
    // The middle of the bin (in ratio), never outside what was seen.
    const double mid = i == 0 ? kLowest * 0.5 : kLowest * std::pow(kRatio, static_cast<double>(i) - 0.5);
    // If every frame cost 0.2, the bin's middle of about 0.1997 is raised to min_, giving 0.2
    // exactly.
    return std::clamp(mid, min_, max_);
  }
  return max_;
}

FrameStats FrameHistogram::Stats() const {
  FrameStats s;
  // An empty histogram reports zeros and never reaches Quantile, which needs at least one cost.
  if (count_ == 0) return s;
  s.median = Quantile(0.5);
  s.p99 = Quantile(0.99);
  s.max = max_;
  return s;
}

int RunReport::cleared() const {
  // Matches the exact text RunRecorder passes to Finish, so the two must change together.
  return static_cast<int>(std::count_if(stages.begin(), stages.end(), [](const StageRecord& r) { return r.result == "cleared"; }));
}

namespace {
// Rounded to `digits` decimals, so the JSON stays readable.
double Round(double v, int digits) {
  // For 12.3456 and one digit: scale 10, 123.456 rounds to 123, result 12.3.
  const double scale = std::pow(10.0, digits);
  return std::round(v * scale) / scale;
}
}  // namespace

std::string ToJson(const RunReport& report) {
  engine::json::Json j;
  j["seed"] = report.seed;
  j["totalGem"] = report.totalGem;
  j["startBallCount"] = report.startBallCount;
  j["frames"] = report.frames;
  j["wallSeconds"] = Round(report.wallSeconds, 3);
  j["frameMicros"] = {{"median", Round(report.frameMicros.median, 1)},
                      {"p99", Round(report.frameMicros.p99, 1)},
                      {"max", Round(report.frameMicros.max, 1)}};
  j["loadMicros"] = Round(report.loadMicros, 1);
  j["splash"] = {{"shownAt", Round(report.splash.shownAt, 3)},
                 {"loadSeconds", Round(report.splash.loadSeconds, 3)},
                 {"longestFrameMicros", Round(report.splash.longestFrameMicros, 1)}};
  j["allocationsDuringPlay"] = report.allocationsDuringPlay;
  // Six decimals keep amounts far below a cent visible.
  j["adRevenueUSD"] = Round(report.adRevenueUSD, 6);
  j["promoFramesShown"] = report.promoFramesShown;
  j["audioAds"] = report.audioAds;
  j["reviewPrompts"] = report.reviewPrompts;
  j["drawn"] = report.drawn;
  j["outcome"] = report.outcome;
  // Only the yes or no goes into the JSON; the reason appears in Summary.
  j["progressSaved"] = report.progressProblem.empty();
  j["access"] = {{"attempts", report.access.attempts},
                 {"lastResponseCode", report.access.lastResponseCode},
                 {"result", report.access.result}};
  // Created as an object, and stages below as an array, so a run without entries still writes the
  // right empty kind.
  engine::json::Json events = engine::json::Json::object();
  for (const auto& [name, count] : report.analyticsEvents) events[name] = count;
  j["analyticsEvents"] = std::move(events);
  engine::json::Json stages = engine::json::Json::array();
  for (const StageRecord& r : report.stages) {
    engine::json::Json s;
    s["stage"] = r.stage;
    s["length"] = r.length;
    s["ending"] = r.ending;
    s["result"] = r.result;
    s["retries"] = r.retries;
    s["startBalls"] = r.startBalls;
    s["ballsAtGoal"] = r.ballsAtGoal;
    s["peakBalls"] = r.peakBalls;
    s["stageGems"] = r.stageGems;
    s["castleBroken"] = r.castleBroken;
    s["fastShots"] = r.fastShots;
    s["simSeconds"] = Round(r.simSeconds, 3);
    s["allocations"] = r.allocations;
    s["interstitials"] = r.interstitials;
    s["rewarded"] = r.rewarded;
    stages.push_back(std::move(s));
  }
  j["stages"] = std::move(stages);
  return j.dump(2) + "\n";
}

bool WriteReport(const RunReport& report, const std::filesystem::path& file, std::string& error) {
  if (engine::WriteWholeFile(file, ToJson(report), error)) return true;
  // Puts the context in front of whatever WriteWholeFile left in error.
  error = "cannot write the report " + error;
  return false;
}

std::string ProgressLine(const StageRecord& r) {
  char line[256];
  std::snprintf(line, sizeof line,
                "stage %d (%d segments, %s): %s, %d balls at the goal (peak %d), %d gems, %d %s, %.1f s; ads: %d "
                "interstitial(s), %d rewarded",
                r.stage, r.length, r.ending.c_str(), r.result.c_str(), r.ballsAtGoal, r.peakBalls, r.stageGems,
                r.retries, r.retries == 1 ? "retry" : "retries", r.simSeconds, r.interstitials, r.rewarded);
  return line;
}

std::string Summary(const RunReport& r) {
  // Game time and ad counts are added up from the stage records, while the revenue printed is the
  // run's own total.
  double sim = 0;
  int interstitials = 0, rewarded = 0;
  for (const StageRecord& s : r.stages) {
    sim += s.simSeconds;
    interstitials += s.interstitials;
    rewarded += s.rewarded;
  }
  char text[960];
  // The casts make the fixed-width integers match %llu and %lld on every platform; snprintf cuts a
  // text that is too long and still ends it.
  std::snprintf(text, sizeof text,
                "Autoplay: %d of %zu stage(s) cleared (%s); %d gems in total, %d starting balls; seed %llu.\n"
                "Splash: the game scene loaded in %.3f s and showed at %.2f s; longest frame %.0f us.\n"
                "%lld frames, %.1f s of game time in %.2f s; load %.0f us, then frame work median %.0f us, "
                "p99 %.0f us, max %.0f us; %llu allocation(s) during play.\n"
                "Ads: %d interstitial(s), %d rewarded video(s) watched, %.4f USD of ad revenue.\n",
                r.cleared(), r.stages.size(), r.outcome.c_str(), r.totalGem, r.startBallCount,
                static_cast<unsigned long long>(r.seed), r.splash.loadSeconds, r.splash.shownAt,
                r.splash.longestFrameMicros, static_cast<long long>(r.frames), sim, r.wallSeconds, r.loadMicros,
                r.frameMicros.median, r.frameMicros.p99, r.frameMicros.max,
                static_cast<unsigned long long>(r.allocationsDuringPlay), interstitials, rewarded, r.adRevenueUSD);
  if (r.progressProblem.empty()) return text;
  // The parentheses make a std::string first; text and a literal alone are two pointers and cannot
  // be added.
  return text + ("Progress was not saved: " + r.progressProblem + "\n");
}

}  // namespace app
