"""Merging autoplay run reports for tools/balance: what became of each run, the per-stage
figures over all runs, and the CSV and JSON files. No plotting here, so it loads fast."""
import csv
import json
import math
import os
import re
import signal

import numpy as np

# The upgrade button's prices: the first costs 300, each one after it 200 more; 5 starting balls
# at first, 20 at most, so 15 upgrades in all.
FIRST_PRICE, PRICE_STEP, FIRST_BALLS, MAX_BALLS = 300, 200, 5, 20
PRICES = [FIRST_PRICE + PRICE_STEP * k for k in range(MAX_BALLS - FIRST_BALLS)]
PRICE_SUMS = list(np.cumsum(PRICES).tolist())

# The game's progress line for a finished stage; a run that died without a report still has these.
PROGRESS = re.compile(
    r"^stage (?P<stage>\d+) \((?P<length>\d+) segments, (?P<ending>\w+)\): (?P<result>\w+), "
    r"(?P<ballsAtGoal>\d+) balls at the goal \(peak (?P<peakBalls>\d+)\), (?P<stageGems>-?\d+) gems, "
    r"(?P<retries>\d+) retr(?:y|ies), (?P<simSeconds>[\d.]+) s"
    r"(?:; ads: (?P<interstitials>\d+) interstitial\(s\), (?P<rewarded>\d+) rewarded)?")

# Figures of a stage given as a median and a 10-90 % band, over the runs that cleared it.
BANDED = ("ballsAtGoal", "peakBalls", "stageGems", "simSeconds")


def stages_from_progress(stderr_text):
    stages = []
    for line in stderr_text.splitlines():
        m = PROGRESS.match(line)
        if not m:
            continue
        rec = {k: v for k, v in m.groupdict().items() if v is not None}
        for k in rec:
            if k not in ("ending", "result"):
                rec[k] = float(rec[k]) if k == "simSeconds" else int(rec[k])
        stages.append(rec)
    return stages


def classify(seed, cmd, code, report_path, folder, wall, status=None):
    """What became of one run: "done", "failed" (the game said why), "crashed" (killed by a signal
    or left no readable report) or "hung" (ended by the tool after its timeout)."""
    report, problem = None, ""
    try:
        with open(report_path) as f:
            report = json.load(f)
        if not isinstance(report, dict) or not isinstance(report.get("stages"), list):
            report, problem = None, "the report is not a run report"
    except FileNotFoundError:
        problem = "no report written"
    except (OSError, ValueError) as e:
        problem = f"unreadable report ({e})"
    try:
        with open(os.path.join(folder, "stderr.txt"), errors="replace") as f:
            stderr_text = f.read()
    except OSError:
        stderr_text = ""
    last_line = next((l for l in reversed(stderr_text.splitlines()) if l.strip()), "")
    if status == "hung":
        why = "ended after its timeout"
    elif code is not None and code < 0:
        status = "crashed"
        try:
            why = f"killed by {signal.Signals(-code).name}"
        except ValueError:
            why = f"killed by signal {-code}"
    elif report is None:
        status, why = "crashed", f"exit status {code}, {problem}"
    elif code == 0 and report.get("outcome") == "done":
        status, why = "done", ""
    else:
        status = "failed"
        why = f"exit status {code}, outcome: {report.get('outcome', '?')}"
        if report.get("progressSaved") is False:
            why += ", progress not saved"
    if status in ("crashed", "hung") and last_line:
        why += f"; last words: {last_line[:200]}"
    stages = report["stages"] if report is not None else stages_from_progress(stderr_text)
    stages = [dict(s) for s in stages if isinstance(s, dict) and isinstance(s.get("stage"), int)]
    # A run that stopped because a screen lasted too long reports its last stage as failed; that is
    # the game or the bot stuck, not a stage lost, so it is kept apart from the fails.
    if report is not None and str(report.get("outcome", "")).startswith("stuck") and stages:
        if stages[-1].get("result") == "failed":
            stages[-1]["result"] = "stuck"
    cleared = sum(1 for s in stages if s.get("result") == "cleared")
    run = {"seed": seed, "status": status, "why": why, "exitCode": code, "command": " ".join(cmd),
           "folder": folder, "wallSeconds": round(wall, 2), "stagesRecorded": len(stages), "cleared": cleared,
           "stagesFrom": "report" if report is not None else "progress lines", "stages": stages}
    for k in ("outcome", "totalGem", "startBallCount", "frames", "frameMicros", "loadMicros",
              "allocationsDuringPlay", "adRevenueUSD"):
        if report is not None and k in report:
            run[k] = report[k]
    return run


def band(values):
    if not values:
        return None
    a = np.asarray(values, dtype=float)
    p10, med, p90 = np.percentile(a, [10, 50, 90])
    return {"p10": round(float(p10), 3), "median": round(float(med), 3), "p90": round(float(p90), 3)}


def mean(values):
    return round(float(np.mean(values)), 4) if values else None


def rate(part, whole):
    return round(part / whole, 4) if whole else None


def affordable(gems):
    """Upgrades that a balance of `gems` earned in all would pay for, bought in order."""
    return sum(1 for total in PRICE_SUMS if total <= gems)


def stage_figures(stage, records, cumulative):
    cleared = [r for r in records if r.get("result") == "cleared"]
    # The first try is known to have failed when there was a retry or the stage was given up.
    decided = [r for r in records if r.get("result") in ("cleared", "failed") or r.get("retries", 0) > 0]
    first_fails = [r for r in decided if r.get("retries", 0) > 0 or r.get("result") == "failed"]
    castles = [r for r in cleared if r.get("ending") == "castle"]
    fig = {
        "stage": stage,
        "runs": len(records),
        "cleared": len(cleared),
        "failed": sum(1 for r in records if r.get("result") == "failed"),
        "unfinished": sum(1 for r in records if r.get("result") == "unfinished"),
        "stuck": sum(1 for r in records if r.get("result") == "stuck"),
        "castleEndings": sum(1 for r in records if r.get("ending") == "castle"),
        "lengths": sorted({r["length"] for r in records if "length" in r}),
        "firstTryFails": len(first_fails),
        "firstTryFailRate": rate(len(first_fails), len(decided)),
        "retryClearRate": rate(sum(1 for r in first_fails if r.get("result") == "cleared"), len(first_fails)),
        "retriesMean": mean([r.get("retries", 0) for r in decided]),
        "retriesMax": max((r.get("retries", 0) for r in records), default=0),
        "castlesCleared": len(castles),
        "castlesBroken": sum(1 for r in castles if r.get("castleBroken")),
        "castleBrokenRate": rate(sum(1 for r in castles if r.get("castleBroken")), len(castles)),
    }
    for k in BANDED:
        fig[k] = band([r[k] for r in cleared if k in r])
    for k in ("interstitials", "rewarded"):
        have = [r[k] for r in records if k in r]
        fig[k + "Mean"] = mean(have)
        fig[k + "Total"] = sum(have) if have else None
    balls = [r["startBalls"] for r in records if "startBalls" in r]
    fig["startBalls"] = band(balls)
    fig["gemsEarned"] = band(cumulative)
    fig["affordableUpgrades"] = band([affordable(g) for g in cumulative])
    return fig


def merge(runs, config):
    stage_count = max([config["stages"]] + [len(r["stages"]) for r in runs])
    per_stage = [[] for _ in range(stage_count)]
    earned = [[] for _ in range(stage_count)]  # gems paid so far, of runs that cleared every stage so far
    for run in runs:
        total, unbroken = 0, True
        for i, rec in enumerate(sorted(run["stages"], key=lambda r: r["stage"])):
            s = rec["stage"]
            if 0 <= s < stage_count:
                per_stage[s].append(rec)
            unbroken = unbroken and s == i and rec.get("result") == "cleared"
            total += rec.get("stageGems", 0)
            if unbroken and s < stage_count:
                earned[s].append(total)
    stages = [stage_figures(s, per_stage[s], earned[s]) for s in range(stage_count) if per_stage[s]]
    by_status = {}
    for run in runs:
        by_status[run["status"]] = by_status.get(run["status"], 0) + 1
    frames = [r["frameMicros"] for r in runs if isinstance(r.get("frameMicros"), dict)]
    totals = {
        "runs": len(runs),
        "byStatus": by_status,
        "stagesPlayed": sum(len(r["stages"]) for r in runs),
        "stagesCleared": sum(r["cleared"] for r in runs),
        "runWallSeconds": band([r["wallSeconds"] for r in runs]),
        "frameMicrosMedian": band([f["median"] for f in frames if "median" in f]),
        "frameMicrosP99": band([f["p99"] for f in frames if "p99" in f]),
        "frameMicrosMax": max((f["max"] for f in frames if "max" in f), default=None),
        "loadMicros": band([r["loadMicros"] for r in runs if "loadMicros" in r]),
        "adRevenueUSD": round(sum(r["adRevenueUSD"] for r in runs if "adRevenueUSD" in r), 6)
        if any("adRevenueUSD" in r for r in runs) else None,
        "upgradePrices": PRICES,
    }
    return {"config": config, "totals": totals, "stages": stages, "runs": runs}


CSV_COLUMNS = ["stage", "runs", "cleared", "failed", "unfinished", "stuck", "castleEndings", "firstTryFails",
               "firstTryFailRate", "retryClearRate", "retriesMean", "retriesMax", "castlesCleared", "castlesBroken",
               "castleBrokenRate", "interstitialsMean", "rewardedMean"]
CSV_BANDED = list(BANDED) + ["startBalls", "gemsEarned", "affordableUpgrades"]


def csv_row(fig):
    row = [fig[c] for c in CSV_COLUMNS]
    for k in CSV_BANDED:
        b = fig[k]
        row += [b["p10"], b["median"], b["p90"]] if b else [None] * 3
    return ["" if v is None or (isinstance(v, float) and math.isnan(v)) else v for v in row]


def write_outputs(summary, out):
    header = CSV_COLUMNS + [f"{k}_{q}" for k in CSV_BANDED for q in ("p10", "median", "p90")]
    with open(os.path.join(out, "stages.csv"), "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(header)
        for fig in summary["stages"]:
            w.writerow(csv_row(fig))
    with open(os.path.join(out, "summary.json"), "w") as f:
        json.dump(summary, f, indent=1)
        f.write("\n")
