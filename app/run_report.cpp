#include "app/run_report.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include "engine/core/file_write.hpp"
#include "engine/core/json_reader.hpp"

namespace app {

FrameStats Summarise(std::vector<double>& samples) {
  FrameStats s;
  if (samples.empty()) return s;
  std::sort(samples.begin(), samples.end());
  auto rank = [&](double q) {
    const auto i = static_cast<std::size_t>(std::ceil(q * static_cast<double>(samples.size())));
    return samples[std::clamp<std::size_t>(i, 1, samples.size()) - 1];
  };
  s.median = rank(0.5);
  s.p99 = rank(0.99);
  s.max = samples.back();
  return s;
}

int RunReport::cleared() const {
  return static_cast<int>(std::count_if(stages.begin(), stages.end(), [](const StageRecord& r) { return r.result == "cleared"; }));
}

namespace {
// Rounded to `digits` decimals, so the JSON stays readable.
double Round(double v, int digits) {
  const double scale = std::pow(10.0, digits);
  return std::round(v * scale) / scale;
}
}  // namespace

std::string ToJson(const RunReport& report) {
  engine::json::Json j;
  j["totalGem"] = report.totalGem;
  j["startBallCount"] = report.startBallCount;
  j["frames"] = report.frames;
  j["wallSeconds"] = Round(report.wallSeconds, 3);
  j["frameMicros"] = {{"median", Round(report.frameMicros.median, 1)},
                      {"p99", Round(report.frameMicros.p99, 1)},
                      {"max", Round(report.frameMicros.max, 1)}};
  j["allocationsDuringPlay"] = report.allocationsDuringPlay;
  j["drawn"] = report.drawn;
  j["outcome"] = report.outcome;
  j["progressSaved"] = report.progressProblem.empty();
  engine::json::Json stages = engine::json::Json::array();
  for (const StageRecord& r : report.stages) {
    engine::json::Json s;
    s["stage"] = r.stage;
    s["length"] = r.length;
    s["ending"] = r.ending;
    s["result"] = r.result;
    s["retries"] = r.retries;
    s["ballsAtGoal"] = r.ballsAtGoal;
    s["peakBalls"] = r.peakBalls;
    s["stageGems"] = r.stageGems;
    s["castleBroken"] = r.castleBroken;
    s["fastShots"] = r.fastShots;
    s["simSeconds"] = Round(r.simSeconds, 3);
    s["allocations"] = r.allocations;
    stages.push_back(std::move(s));
  }
  j["stages"] = std::move(stages);
  return j.dump(2) + "\n";
}

bool WriteReport(const RunReport& report, const std::filesystem::path& file, std::string& error) {
  if (engine::WriteWholeFile(file, ToJson(report), error)) return true;
  error = "cannot write the report " + error;
  return false;
}

std::string ProgressLine(const StageRecord& r) {
  char line[256];
  std::snprintf(line, sizeof line, "stage %d (%d segments, %s): %s, %d balls at the goal (peak %d), %d gems, %d %s, %.1f s",
                r.stage, r.length, r.ending.c_str(), r.result.c_str(), r.ballsAtGoal, r.peakBalls, r.stageGems,
                r.retries, r.retries == 1 ? "retry" : "retries", r.simSeconds);
  return line;
}

std::string Summary(const RunReport& r) {
  double sim = 0;
  for (const StageRecord& s : r.stages) sim += s.simSeconds;
  char text[640];
  std::snprintf(text, sizeof text,
                "Autoplay: %d of %zu stage(s) cleared (%s); %d gems in total, %d starting balls.\n"
                "%lld frames, %.1f s of game time in %.2f s; frame work median %.0f us, p99 %.0f us, max %.0f us; "
                "%llu allocation(s) during play.\n",
                r.cleared(), r.stages.size(), r.outcome.c_str(), r.totalGem, r.startBallCount,
                static_cast<long long>(r.frames), sim, r.wallSeconds, r.frameMicros.median, r.frameMicros.p99,
                r.frameMicros.max, static_cast<unsigned long long>(r.allocationsDuringPlay));
  if (r.progressProblem.empty()) return text;
  return text + ("Progress was not saved: " + r.progressProblem + "\n");
}

}  // namespace app
