#!/usr/bin/env python3
"""CPU of the real program on an Xvfb desktop, as a percentage of one core over 20 s: both
characters peeking, both performing (gestures again every 6 s), at device pixel ratio 1 and 2,
with the drawing's own CPU measured inside the program, beside an idle Qt window repainting at
30 Hz. The studio window is closed after launch (its own canvases are not the desktop's), and
measured open once per ratio. Without a compositing manager the panels are shaped to the
character; the same cases run once more under xcompmgr, which needs no shape. The X server's
CPU is shown beside the program's. Usage: bench/shell_cpu.py BUILD_DIR [seconds]."""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "shell"))
from desktop_session import Desktop, wait_for  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")


def process_cpu(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def stats(path):
    with open(path) as values:
        drawing, cpu, wall = (int(v) for v in values.read().split())
    return drawing / 1e9, cpu / 1e9, wall / 1e9


def measure_program(build, seconds, scale, perform, studio=False, compositor=False):
    env = {"QT_SCALE_FACTOR": str(scale)}
    if not studio:
        env["TM_BENCH_CLOSE_STUDIO"] = "1"
    if perform:
        env["TM_BENCH_PERFORM"] = "1"
    desktop = Desktop(os.path.join(build, "tests", "shell", "tillowmere_under_test"),
                      window_manager=False)
    try:
        if compositor:
            desktop.spawn(["xcompmgr"])
            wait_for(lambda: desktop.owner("_NET_WM_CM_S0"), 20, "the compositor")
        path = os.path.join(desktop.home, "drawing.txt")
        env["TM_DRAWING_STATS"] = path
        app = desktop.launch(env=env)
        desktop.window("Your friend's character")
        # Let start-up settle (first layout, fonts, the studio's first frames).
        wait_for(lambda: os.path.exists(path), 20, "the drawing figures")
        time.sleep(3)
        before, server = stats(path), process_cpu(desktop.xvfb.pid)
        time.sleep(seconds)
        after, server = stats(path), process_cpu(desktop.xvfb.pid) - server
        assert app.poll() is None, "the program ended"
        wall = after[2] - before[2]
        program = (after[1] - before[1]) / wall * 100
        drawing = (after[0] - before[0]) / wall * 100
        return program, drawing, server / wall * 100
    finally:
        desktop.close()


def measure_idle(build, seconds, scale, *arguments):
    desktop = Desktop(os.path.join(build, "bench", "tm_idle_window"), window_manager=False,
                      friend=False)
    try:
        app = desktop.launch(*arguments, env={"QT_SCALE_FACTOR": str(scale)})
        desktop.window("Idle reference")
        time.sleep(3)
        start, began = process_cpu(app.pid), time.monotonic()
        time.sleep(seconds)
        return (process_cpu(app.pid) - start) / (time.monotonic() - began) * 100
    finally:
        desktop.close()


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 20.0
    print(f"CPU over {seconds:.0f} s, % of one core (program = whole process, all threads)")
    print(f"{'case':<52}{'program':>9}{'drawing':>9}{'rest':>9}{'X server':>10}")
    for scale in (1, 2):
        timer = measure_idle(build, seconds, scale, "--timer-only")
        print(f"{'Qt window, 30 Hz timer, ratio ' + str(scale):<52}{timer:>9.2f}")
        idle = measure_idle(build, seconds, scale)
        print(f"{'Qt window repainted 30 Hz, ratio ' + str(scale):<52}{idle:>9.2f}")
        for perform, studio, compositor in ((False, False, False), (True, False, False),
                                            (False, True, False), (False, False, True),
                                            (True, False, True)):
            program, drawing, server = measure_program(build, seconds, scale, perform, studio,
                                                       compositor)
            name = ("both performing" if perform else "both peeking") + f", ratio {scale}"
            if studio:
                name += ", studio open"
            name += ", xcompmgr" if compositor else ", shaped"
            print(f"{name:<52}{program:>9.2f}{drawing:>9.2f}{program - drawing:>9.2f}"
                  f"{server:>10.2f}")
            sys.stdout.flush()


if __name__ == "__main__":
    main()
