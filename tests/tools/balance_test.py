"""tools/balance against what it merged: the real game on 2 seeds x 3 stages, and a stand-in game
whose runs fail or crash. Run as `balance_test.py TOOL GAME WORKDIR [unittest names...]`."""
import csv
import json
import os
import shutil
import statistics
import subprocess
import sys
import unittest

TOOL = GAME = WORK = None

# A stand-in game: by seed, a run that fails a stage (report and exit 1) or one that prints its
# first stage and dies of a segfault without a report.
STAND_IN = r'''#!/usr/bin/python3
import json, os, signal, sys
a = sys.argv
seed = int(a[a.index("--seed") + 1])
line = "stage 0 (5 segments, enemy): cleared, 150 balls at the goal (peak 160), 700 gems, 1 retry, 40.5 s; ads: 0 interstitial(s), 1 rewarded"
if seed == 1:
    stages = [{"stage": 0, "length": 5, "ending": "enemy", "result": "cleared", "retries": 0, "startBalls": 5,
               "ballsAtGoal": 100, "peakBalls": 120, "stageGems": 500, "castleBroken": False, "simSeconds": 30.0},
              {"stage": 1, "length": 8, "ending": "castle", "result": "failed", "retries": 3, "startBalls": 6,
               "ballsAtGoal": 0, "peakBalls": 40, "stageGems": 0, "castleBroken": False, "simSeconds": 90.0}]
    with open(a[a.index("--report") + 1], "w") as f:
        json.dump({"seed": seed, "outcome": "stage 1 failed 4 time(s)", "frameMicros": {"median": 300, "p99": 900, "max": 5000},
                   "stages": stages}, f)
    sys.exit(1)
print(line, file=sys.stderr, flush=True)
os.kill(os.getpid(), signal.SIGSEGV)
'''


def run_tool(out, *args):
    shutil.rmtree(out, ignore_errors=True)
    return subprocess.run([TOOL, "--out", out, "--no-progress", *args], capture_output=True, text=True, timeout=600)


def cumulative_gems(report, upto):
    return sum(s["stageGems"] for s in report["stages"] if s["stage"] <= upto)


class RealRuns(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.out = os.path.join(WORK, "real")
        cls.proc = run_tool(cls.out, "--binary", GAME, "--seeds", "2", "--stages", "3", "--first-seed", "5")
        with open(os.path.join(cls.out, "summary.json")) as f:
            cls.summary = json.load(f)
        cls.reports = {}
        for seed in (5, 6):
            with open(os.path.join(cls.out, "runs", f"seed-{seed}", "report.json")) as f:
                cls.reports[seed] = json.load(f)

    def test_summary_is_what_the_run_reports_hold(self):
        self.assertEqual(self.proc.returncode, 0, self.proc.stdout + self.proc.stderr)
        s, reps = self.summary, self.reports
        self.assertEqual([r["seed"] for r in s["runs"]], [5, 6])
        for run in s["runs"]:
            rep = reps[run["seed"]]
            self.assertEqual(rep["seed"], run["seed"])  # each run played its own seed
            self.assertEqual((run["status"], run["stagesFrom"]), ("done", "report"))
            self.assertEqual(run["stages"], rep["stages"])
            self.assertEqual((run["totalGem"], run["frameMicros"]), (rep["totalGem"], rep["frameMicros"]))
        self.assertEqual([f["stage"] for f in s["stages"]], [0, 1, 2])
        for fig in s["stages"]:
            recs = [next(x for x in reps[k]["stages"] if x["stage"] == fig["stage"]) for k in (5, 6)]
            self.assertEqual(fig["runs"], 2)
            self.assertEqual(fig["cleared"], sum(r["result"] == "cleared" for r in recs))
            self.assertEqual(fig["firstTryFails"], sum(r["retries"] > 0 or r["result"] == "failed" for r in recs))
            self.assertEqual(fig["castleEndings"], sum(r["ending"] == "castle" for r in recs))
            for key in ("ballsAtGoal", "peakBalls", "stageGems", "simSeconds", "startBalls"):
                self.assertAlmostEqual(fig[key]["median"], statistics.median(r[key] for r in recs), places=2, msg=key)
                self.assertLessEqual(fig[key]["p10"], fig[key]["median"])
                self.assertLessEqual(fig[key]["median"], fig[key]["p90"])
            self.assertEqual(fig["rewardedTotal"], sum(r["rewarded"] for r in recs))
            self.assertEqual(fig["interstitialsTotal"], sum(r["interstitials"] for r in recs))
            earned = [cumulative_gems(reps[k], fig["stage"]) for k in (5, 6)]
            self.assertAlmostEqual(fig["gemsEarned"]["median"], statistics.median(earned), places=2)
        t = s["totals"]
        self.assertEqual((t["runs"], t["byStatus"], t["stagesPlayed"]), (2, {"done": 2}, 6))
        self.assertAlmostEqual(t["adRevenueUSD"], sum(r["adRevenueUSD"] for r in reps.values()), places=5)

    def test_csv_and_page_carry_the_same_stages(self):
        with open(os.path.join(self.out, "stages.csv")) as f:
            rows = list(csv.DictReader(f))
        self.assertEqual(len(rows), 3)
        for row, fig in zip(rows, self.summary["stages"]):
            self.assertEqual(int(row["stage"]), fig["stage"])
            self.assertEqual(int(row["cleared"]), fig["cleared"])
            self.assertAlmostEqual(float(row["ballsAtGoal_median"]), fig["ballsAtGoal"]["median"])
        with open(os.path.join(self.out, "index.html")) as f:
            page = f.read()
        self.assertNotIn("http", page)  # opens without a network
        images = [p for p in os.listdir(self.out) if p.endswith(".png")]
        self.assertGreaterEqual(len(images), 10)
        for name in images:
            self.assertIn(f'src="{name}"', page)
            with open(os.path.join(self.out, name), "rb") as f:
                self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n", name)


class BadRuns(unittest.TestCase):
    def test_failed_and_crashed_runs_are_kept_as_such(self):
        game = os.path.join(WORK, "stand_in_game")
        os.makedirs(WORK, exist_ok=True)
        with open(game, "w") as f:
            f.write(STAND_IN)
        os.chmod(game, 0o755)
        out = os.path.join(WORK, "bad")
        proc = run_tool(out, "--binary", game, "--seeds", "2", "--stages", "3")
        self.assertEqual(proc.returncode, 1, proc.stdout + proc.stderr)
        with open(os.path.join(out, "summary.json")) as f:
            s = json.load(f)
        failed, crashed = s["runs"]
        self.assertEqual((failed["status"], failed["exitCode"], failed["stagesRecorded"]), ("failed", 1, 2))
        self.assertIn("stage 1 failed 4 time(s)", failed["why"])
        self.assertEqual((crashed["status"], crashed["stagesFrom"], crashed["stagesRecorded"]),
                         ("crashed", "progress lines", 1))
        self.assertIn("SIGSEGV", crashed["why"])
        self.assertEqual(crashed["stages"][0]["retries"], 1)
        s0, s1 = s["stages"]
        self.assertEqual((s0["runs"], s0["cleared"], s0["firstTryFails"], s0["retryClearRate"]), (2, 2, 1, 1.0))
        self.assertEqual((s1["runs"], s1["failed"], s1["firstTryFailRate"], s1["retryClearRate"]), (1, 1, 1.0, 0.0))
        self.assertEqual(s0["stageGems"]["median"], 600)  # 500 from the report, 700 from the progress line
        self.assertEqual(s["totals"]["byStatus"], {"failed": 1, "crashed": 1})
        for seed in ("seed 1: failed", "seed 2: crashed"):
            self.assertIn(seed, proc.stdout)
        with open(os.path.join(out, "index.html")) as f:
            page = f.read()
        self.assertIn(">crashed<", page)
        self.assertIn(">failed<", page)


if __name__ == "__main__":
    TOOL, GAME, WORK = sys.argv[1:4]
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)
