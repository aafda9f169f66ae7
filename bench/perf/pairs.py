#!/usr/bin/env python3
"""Alternating whole-process pairs of two commands: the program's and git's.

    pairs.py --runs N --label TEXT --ours 'CMD ...' --git 'CMD ...' [--cwd DIR] [--warmup N]

Each round runs git's command, then ours (after the warm-up rounds, which are not counted), each
as a whole process with its output thrown away. Printed: the medians of each side's wall time and
peak resident memory, and the lowest and the median of the rounds' ratios ours / git. Either
command failing ends the script with its output.
"""
import argparse
import os
import shlex
import subprocess
import tempfile
import sys
import time


def run_measured(argv, cwd, env):
    """Wall time and peak resident memory (MiB) of one run. The peak is the one /usr/bin/time
    reports for the command itself: a child of this script would count the script's own memory."""
    with tempfile.NamedTemporaryFile("r") as peak:
        started = time.perf_counter()
        p = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak.name] + argv, cwd=cwd, env=env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        wall = time.perf_counter() - started
        if p.returncode != 0:
            sys.stderr.write("%s failed (%d):\n%s" % (" ".join(argv), p.returncode, p.stderr.decode()[-2000:]))
            raise SystemExit(1)
        kib = int(peak.read().strip().splitlines()[-1])
    return wall, kib / 1024


def median(values):
    s = sorted(values)
    n = len(s)
    return s[n // 2] if n % 2 else (s[n // 2 - 1] + s[n // 2]) / 2


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=10)
    ap.add_argument("--warmup", type=int, default=1)
    ap.add_argument("--label", default="")
    ap.add_argument("--ours", required=True)
    ap.add_argument("--git", required=True)
    ap.add_argument("--cwd", default=None)
    o = ap.parse_args()
    env = dict(os.environ, LC_ALL="C")
    env.pop("LANGUAGE", None)
    ours, theirs = shlex.split(o.ours), shlex.split(o.git)
    ratios, our_walls, git_walls, our_rss, git_rss = [], [], [], [], []
    for n in range(o.warmup + o.runs):
        g, g_rss = run_measured(theirs, o.cwd, env)
        q, q_rss = run_measured(ours, o.cwd, env)
        if n < o.warmup:
            continue
        ratios.append(q / g)
        our_walls.append(q)
        git_walls.append(g)
        our_rss.append(q_rss)
        git_rss.append(g_rss)
    print("%-44s ours %7.1f ms %6.1f MiB | git %7.1f ms %6.1f MiB | ratio min %.2f median %.2f" %
          (o.label, median(our_walls) * 1000, median(our_rss), median(git_walls) * 1000, median(git_rss),
           min(ratios), median(ratios)))


if __name__ == "__main__":
    main()
