#!/usr/bin/env python3
"""CPU of the studio window in the real program, as a percentage of one core: builds side by
side in one run, each case launched afresh on a throw-away Xvfb desktop with openbox, in the
default environment (whatever scene graph the program picks for itself), cases and builds
interleaved and repeated so that other load on the machine falls on all of them alike.

Cases: the Studio page open with two stages animating; the Circle page open (its two
canvases); the studio window closed, and minimised, right after launch with both desktop
characters peeking, over the first half minute and over the half minute from one minute on.

Usage: bench/studio_cpu.py [--rounds N] [--seconds S] LABEL=BUILD_DIR [LABEL=BUILD_DIR ...]
A label ending in "+gl" runs that build with QT_QUICK_BACKEND=opengl (a user's own choice)."""

import argparse
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "shell"))
from desktop_session import Desktop  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")
STUDIO = "Tillowmere \u2014 Character Studio"
# The sidebar's Circle row, from the window's top left corner.
CIRCLE_ROW = (80, 191)


def process_cpu(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


class Run:
    """One launch of a build's program; `share(seconds)` is its CPU over the next seconds."""

    def __init__(self, build, opengl, env=None):
        self.desktop = Desktop(os.path.join(build, "tests", "shell", "tillowmere_under_test"))
        # The default environment: the program chooses its scene graph itself.
        self.desktop.env.pop("QT_QUICK_BACKEND", None)
        if opengl:
            self.desktop.env["QT_QUICK_BACKEND"] = "opengl"
        self.app = self.desktop.launch(env=env)
        self.launched = time.monotonic()

    def share(self, seconds):
        start, began = process_cpu(self.app.pid), time.monotonic()
        time.sleep(seconds)
        assert self.app.poll() is None, "the program ended"
        return (process_cpu(self.app.pid) - start) / (time.monotonic() - began) * 100

    def until(self, seconds_after_launch):
        time.sleep(max(0.0, self.launched + seconds_after_launch - time.monotonic()))

    def close(self):
        self.desktop.close()


def studio_page(build, opengl, seconds):
    run = Run(build, opengl)
    try:
        run.desktop.window(STUDIO)
        time.sleep(4)
        return {"studio page": run.share(seconds)}
    finally:
        run.close()


def circle_page(build, opengl, seconds):
    run = Run(build, opengl)
    try:
        window = run.desktop.window(STUDIO)
        time.sleep(2)
        x, y, _, _ = run.desktop.geometry(window)
        run.desktop.xdotool("mousemove", x + CIRCLE_ROW[0], y + CIRCLE_ROW[1])
        run.desktop.xdotool("click", "1")
        time.sleep(4)
        return {"circle page": run.share(seconds)}
    finally:
        run.close()


def peeking(build, opengl, seconds, how):
    env = {"TM_BENCH_CLOSE_STUDIO": "1"} if how == "closed" else None
    run = Run(build, opengl, env)
    try:
        if how == "minimised":
            window = run.desktop.window(STUDIO)
            run.desktop.xdotool("windowminimize", "--sync", window)
        run.desktop.window("Your friend's character")
        first = run.share(max(0.0, run.launched + 30 - time.monotonic()))
        run.until(60)
        later = run.share(seconds)
        return {f"studio {how}, first 30 s": first, f"studio {how}, from 60 s": later}
    finally:
        run.close()


CASES = (
    studio_page,
    circle_page,
    lambda build, opengl, seconds: peeking(build, opengl, seconds, "closed"),
    lambda build, opengl, seconds: peeking(build, opengl, seconds, "minimised"),
)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=20.0)
    parser.add_argument("builds", nargs="+", metavar="LABEL=BUILD_DIR")
    options = parser.parse_args()
    builds = [tuple(b.split("=", 1)) for b in options.builds]
    figures = {}  # (case, label) -> [% of one core per round]
    names = []
    for number in range(options.rounds):
        for case in CASES:
            # Alternate the order between rounds: neither build always runs first.
            order = builds if number % 2 == 0 else list(reversed(builds))
            for label, build in order:
                for name, value in case(build, label.endswith("+gl"), options.seconds).items():
                    if name not in names:
                        names.append(name)
                    figures.setdefault((name, label), []).append(value)
                    print(f"round {number + 1}: {label:<10} {name:<32} {value:7.2f}", flush=True)
    print(f"\nProcess CPU, % of one core (median of {options.rounds}, min–max), "
          f"{options.seconds:.0f} s per figure")
    labels = [label for label, _ in builds]
    print(f"{'case':<32}" + "".join(f"{label:>24}" for label in labels))
    for name in names:
        cells = []
        for label in labels:
            values = figures.get((name, label), [])
            cells.append(f"{statistics.median(values):7.2f} ({min(values):.2f}–{max(values):.2f})"
                         if values else "")
        print(f"{name:<32}" + "".join(f"{cell:>24}" for cell in cells))


if __name__ == "__main__":
    main()
