"""Charts (PNG) and the page (index.html) of tools/balance, from the merged summary. The page
links only files beside it, so it opens from the disk in any browser without a network."""
import html
import os

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
from matplotlib.ticker import MaxNLocator  # noqa: E402

STATUS_COLOURS = {"done": "#2e7d32", "failed": "#e65100", "crashed": "#b71c1c", "hung": "#6a1b9a"}
BAND = "#90caf9"
LINE = "#1565c0"


def _axes(title, ylabel):
    fig, ax = plt.subplots(figsize=(9, 3.6), dpi=100)
    ax.set_title(title, fontsize=11, loc="left")
    ax.set_xlabel("stage")
    ax.set_ylabel(ylabel)
    ax.grid(True, alpha=0.3)
    ax.xaxis.set_major_locator(MaxNLocator(integer=True))
    return fig, ax


def _save(fig, out, name):
    fig.tight_layout()
    fig.savefig(os.path.join(out, name))
    plt.close(fig)
    return name


def _empty(ax, text):
    ax.text(0.5, 0.5, text, transform=ax.transAxes, ha="center", va="center", color="#666")


def _banded(ax, stages, key, label, colour=LINE, band=BAND):
    rows = [(s["stage"], s[key]) for s in stages if s.get(key)]
    if not rows:
        _empty(ax, f"no cleared stage reports {key}")
        return
    x = [r[0] for r in rows]
    ax.fill_between(x, [r[1]["p10"] for r in rows], [r[1]["p90"] for r in rows], color=band, alpha=0.5,
                    label=f"{label}: 10-90 % of runs", step=None)
    ax.plot(x, [r[1]["median"] for r in rows], "o-", color=colour, ms=3, label=f"{label}: median")


def _legend(ax, ax2, loc):
    """One legend for a chart with a second y axis."""
    h1, l1 = ax.get_legend_handles_labels()
    h2, l2 = ax2.get_legend_handles_labels()
    ax.legend(h1 + h2, l1 + l2, fontsize=8, loc=loc)


def _castle_marks(ax, stages):
    """Shades the stages that end at a castle (the others end at runners)."""
    for s in stages:
        if s["castleEndings"] and s["castleEndings"] * 2 >= s["runs"]:
            ax.axvspan(s["stage"] - 0.5, s["stage"] + 0.5, color="#bdbdbd", alpha=0.25, lw=0)


def banded_chart(stages, out, name, key, title, ylabel, castles=True):
    fig, ax = _axes(title, ylabel)
    if castles:
        _castle_marks(ax, stages)
    _banded(ax, stages, key, ylabel)
    if castles:
        ax.plot([], [], "s", color="#bdbdbd", alpha=0.6, label="castle ending")
    ax.legend(fontsize=8, loc="upper left")
    ax.set_ylim(bottom=0)
    return _save(fig, out, name)


def fail_chart(stages, out):
    fig, ax = _axes("First-try fail rate and retries per stage", "share of runs")
    x = [s["stage"] for s in stages]
    ax.bar(x, [s["firstTryFailRate"] or 0 for s in stages], color="#ef9a9a", label="first try failed")
    ax.axhspan(0.10, 0.30, color="#a5d6a7", alpha=0.25, lw=0, label="aim around stage 20: 10-30 %")
    gave_up = [(s["stage"], s["failed"] / s["runs"]) for s in stages if s["failed"]]
    if gave_up:
        ax.plot([g[0] for g in gave_up], [g[1] for g in gave_up], "X", color="#b71c1c", ms=8,
                label="given up after every retry")
    stuck = [(s["stage"], s["stuck"] / s["runs"]) for s in stages if s.get("stuck")]
    if stuck:
        ax.plot([g[0] for g in stuck], [g[1] for g in stuck], "D", color=STATUS_COLOURS["hung"], ms=6,
                label="stuck on a screen (a fault, not a fail)")
    ax.set_ylim(0, 1)
    ax2 = ax.twinx()
    ax2.plot(x, [s["retriesMean"] or 0 for s in stages], "o-", color="#4e342e", ms=3, label="retries, mean")
    ax2.set_ylabel("retries")
    ax2.set_ylim(bottom=0, top=max(1.0, max((s["retriesMean"] or 0 for s in stages), default=0) * 1.2))
    _legend(ax, ax2, "upper left")
    return _save(fig, out, "fail_rate.png")


def castle_chart(stages, out):
    fig, ax = _axes("Castles broken (castle stages cleared)", "runs")
    rows = [s for s in stages if s["castleEndings"]]
    if not rows:
        _empty(ax, "no castle stage in these runs")
    else:
        x = [s["stage"] for s in rows]
        broken = [s["castlesBroken"] for s in rows]
        ax.bar(x, [s["castlesCleared"] for s in rows], color="#e0e0e0", label="castle stages cleared")
        ax.bar(x, broken, color="#6d4c41", label="castle broken")
        ax.legend(fontsize=8, loc="upper left")
    return _save(fig, out, "castles.png")


def economy_chart(summary, out):
    stages, prices = summary["stages"], summary["totals"]["upgradePrices"]
    fig, ax = _axes("Gems earned in total against the upgrade prices", "gems earned since the first stage")
    _banded(ax, stages, "gemsEarned", "gems earned")
    sums = [sum(prices[:k]) for k in range(1, len(prices) + 1)]
    top = max((s["gemsEarned"]["p90"] for s in stages if s.get("gemsEarned")), default=0)
    ax.set_ylim(0, max(sums[0], min(top, sums[-1])) * 1.12)
    shown = -1e9
    for k, total in enumerate(sums, start=1):
        if total > ax.get_ylim()[1]:
            break
        ax.axhline(total, color="#9e9e9e", lw=0.6, ls="--")
        if total - shown > ax.get_ylim()[1] / 14:  # labels that would overlap are left out
            ax.text(ax.get_xlim()[0], total, f" {k} upgrade{'s' if k > 1 else ''}: {total}", fontsize=7,
                    va="bottom", color="#616161")
            shown = total
    ax2 = ax.twinx()
    ax2.set_ylabel("upgrades")
    ax2.set_ylim(0, len(prices) + 0.5)
    afford = [(s["stage"], s["affordableUpgrades"]["median"]) for s in stages if s.get("affordableUpgrades")]
    if afford:
        ax2.step([a[0] for a in afford], [a[1] for a in afford], where="mid", color="#8d6e63", ls=":",
                 label="upgrades the gems would pay for (median)")
    bought = [(s["stage"], s["startBalls"]["median"] - 5) for s in stages if s.get("startBalls")]
    if bought:
        ax2.step([b[0] for b in bought], [b[1] for b in bought], where="mid", color="#ef6c00",
                 label="upgrades bought before the stage (median)")
    _legend(ax, ax2, "lower right")
    return _save(fig, out, "economy.png")


def ads_chart(stages, out):
    fig, ax = _axes("Ads per stage (mean over the runs)", "ads")
    have = [s for s in stages if s.get("interstitialsMean") is not None or s.get("rewardedMean") is not None]
    if not have:
        _empty(ax, "these run reports count no ads")
    else:
        x = [s["stage"] for s in have]
        w = 0.4
        ax.bar([v - w / 2 for v in x], [s["interstitialsMean"] or 0 for s in have], w, color="#7e57c2",
               label="interstitials shown")
        ax.bar([v + w / 2 for v in x], [s["rewardedMean"] or 0 for s in have], w, color="#26a69a",
               label="rewarded videos watched")
        ax.legend(fontsize=8, loc="upper left")
    return _save(fig, out, "ads.png")


def frame_chart(runs, out):
    fig, ax = _axes("Frame cost per run (the game's own work per frame)", "microseconds")
    ax.set_xlabel("seed")
    rows = [r for r in runs if isinstance(r.get("frameMicros"), dict)]
    if not rows:
        _empty(ax, "no run report gives frame costs")
    else:
        x = list(range(len(rows)))
        ax.plot(x, [r["frameMicros"].get("median", 0) for r in rows], "o", color=LINE, label="median")
        ax.plot(x, [r["frameMicros"].get("p99", 0) for r in rows], "^", color="#ef6c00", label="p99")
        ax.plot(x, [r["frameMicros"].get("max", 0) for r in rows], "v", color="#b71c1c", label="max")
        ax.axhline(16667, color="#9e9e9e", ls="--", lw=0.8, label="a 60 Hz frame")
        ax.set_yscale("log")
        ax.set_xticks(x, [str(r["seed"]) for r in rows], fontsize=7)
        ax.legend(fontsize=8, loc="upper left", ncol=4)
    return _save(fig, out, "frame_cost.png")


def runs_chart(runs, stages_asked, out):
    fig, ax = _axes("Runs: stages cleared, by what became of the run", "stages cleared")
    ax.set_xlabel("seed")
    x = list(range(len(runs)))
    ax.bar(x, [r["cleared"] for r in runs], color=[STATUS_COLOURS.get(r["status"], "#000") for r in runs])
    ax.axhline(stages_asked, color="#9e9e9e", ls="--", lw=0.8)
    ax.set_xticks(x, [str(r["seed"]) for r in runs], fontsize=7)
    for status, colour in STATUS_COLOURS.items():
        n = sum(1 for r in runs if r["status"] == status)
        if n:
            ax.bar([], [], color=colour, label=f"{status} ({n})")
    ax.legend(fontsize=8, loc="lower left")
    ax.set_ylim(0, stages_asked * 1.1)
    return _save(fig, out, "runs.png")


def _table(header, rows):
    head = "".join(f"<th>{html.escape(str(h))}</th>" for h in header)
    body = "".join("<tr>" + "".join(f"<td>{c}</td>" for c in row) + "</tr>" for row in rows)
    return f"<table><tr>{head}</tr>{body}</table>"


def _fmt(v, digits=0):
    if v is None:
        return "&ndash;"
    if isinstance(v, float):
        return f"{v:.{digits}f}"
    return html.escape(str(v))


def _pct(v):
    return "&ndash;" if v is None else f"{100 * v:.0f} %"


def write_page(summary, out):
    stages, runs, cfg, tot = summary["stages"], summary["runs"], summary["config"], summary["totals"]
    charts = [
        banded_chart(stages, out, "balls_at_goal.png", "ballsAtGoal", "Balls at the goal per stage", "balls"),
        banded_chart(stages, out, "peak_balls.png", "peakBalls", "Peak balls in play per stage", "balls"),
        banded_chart(stages, out, "stage_gems.png", "stageGems", "Stage gems (paid into the total)", "gems"),
        banded_chart(stages, out, "game_time.png", "simSeconds", "Game time per stage (every attempt)", "seconds"),
        fail_chart(stages, out),
        castle_chart(stages, out),
        economy_chart(summary, out),
        ads_chart(stages, out),
        frame_chart(runs, out),
        runs_chart(runs, cfg["stages"], out),
    ]
    run_rows = []
    for r in runs:
        fm = r.get("frameMicros") or {}
        report = os.path.relpath(os.path.join(r["folder"], "report.json"), out)
        link = f'<a href="{html.escape(report)}">report</a>' if r["stagesFrom"] == "report" else "from its output"
        colour = STATUS_COLOURS.get(r["status"], "#000")
        run_rows.append([
            r["seed"], f'<b style="color:{colour}">{html.escape(r["status"])}</b>', html.escape(r["why"]),
            f'{r["cleared"]}/{r["stagesRecorded"]}', _fmt(r.get("totalGem")), _fmt(r.get("startBallCount")),
            _fmt(r["wallSeconds"], 1), _fmt(fm.get("median"), 0), _fmt(fm.get("p99"), 0), _fmt(fm.get("max"), 0),
            link])
    stage_rows = []
    for s in stages:
        b = s.get("ballsAtGoal") or {}
        g = s.get("stageGems") or {}
        stage_rows.append([
            s["stage"], s["runs"], s["cleared"], s["failed"], _pct(s["firstTryFailRate"]), _pct(s["retryClearRate"]),
            _fmt(s["retriesMean"], 2), _fmt(b.get("median"), 0), _fmt(g.get("median"), 0),
            _fmt((s.get("startBalls") or {}).get("median"), 0), _fmt((s.get("affordableUpgrades") or {}).get("median"), 0)])
    statuses = ", ".join(f"{n} {k}" for k, n in sorted(tot["byStatus"].items()))
    fm_med, fm_p99 = tot.get("frameMicrosMedian") or {}, tot.get("frameMicrosP99") or {}
    page = f"""<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Ballgate balance: {len(runs)} runs x {cfg['stages']} stages</title>
<style>
body {{ font-family: sans-serif; margin: 1.5em; color: #222; max-width: 1000px; }}
table {{ border-collapse: collapse; font-size: 0.85em; margin: 0.5em 0 1.5em; }}
td, th {{ border: 1px solid #ccc; padding: 2px 6px; text-align: right; }}
img {{ display: block; max-width: 100%; margin: 0.3em 0 1em; }}
</style></head><body>
<h1>Balance: {len(runs)} runs of {cfg['stages']} stages</h1>
<p>Seeds {cfg['seeds'][0]} to {cfg['seeds'][-1]}, up to {cfg['maxRetries']} retries a stage, {cfg['jobs']} runs at once,
{cfg['wallSeconds']} s in all. Runs: {html.escape(statuses)}. {tot['stagesCleared']} of {tot['stagesPlayed']} stages
played were cleared. Frame work: median {_fmt(fm_med.get('median'), 0)} us, p99 {_fmt(fm_p99.get('median'), 0)} us
(medians over the runs), max {_fmt(tot.get('frameMicrosMax'), 0)} us. Ad revenue {_fmt(tot.get('adRevenueUSD'), 4)} USD.
Game: <code>{html.escape(cfg['binary'])}</code>{'' if not cfg.get('assets') else ', levels from <code>' + html.escape(cfg['assets']) + '</code>'}.
Data: <a href="stages.csv">stages.csv</a>, <a href="summary.json">summary.json</a>.</p>
<h2>Runs</h2>
{_table(["seed", "status", "why", "cleared", "gems", "start balls", "wall s", "frame us median", "p99", "max", ""], run_rows)}
<h2>Charts</h2>
{''.join(f'<img src="{c}" alt="{c}">' for c in charts)}
<h2>Stages</h2>
<p>Medians over the runs that cleared the stage; "affordable" counts the upgrades that the gems earned so far would
have paid for.</p>
{_table(["stage", "runs", "cleared", "given up", "first try failed", "retry cleared", "retries", "balls at goal",
         "gems", "start balls", "affordable"], stage_rows)}
</body></html>
"""
    with open(os.path.join(out, "index.html"), "w") as f:
        f.write(page)
    return charts
