#!/usr/bin/env python3
"""The headless process's memory over repeated status passes (run by serve_memory.sh).

    serve_memory.py INVOKE WORK SOURCE [--repos N] [--passes N]

WORK/r00 .. r{N-1} are copies of the repository SOURCE (made once, each refreshed so its index
holds its own files' stat data). One `quillmoor-invoke --serve` process is asked for the status
of every repository (`repo_status`, all at once, as the window asks for its list) PASSES times;
after each pass its resident and peak memory and its threads are read from /proc. Between the
passes the same repositories get `git status --porcelain=v2 --branch --show-stash` (four at a
time, as many as the program reads at once): the ratio of each pass's time to git's pass beside
it, and the peak of the largest git process, in the same run.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import time


def copies(source, work, count):
    os.makedirs(work, exist_ok=True)
    repos = []
    for i in range(count):
        path = os.path.join(work, "r%02d" % i)
        done = path + ".complete"
        if not os.path.exists(done):
            shutil.rmtree(path, ignore_errors=True)
            subprocess.run(["cp", "-a", source, path], check=True)
            # New inodes: git records this copy's own stat data, so a status compares nothing.
            subprocess.run(["git", "-C", path, "update-index", "-q", "--refresh"], check=False)
            time.sleep(1.1)
            subprocess.run(["git", "-C", path, "update-index", "-q", "--really-refresh"], check=False)
            open(done, "w").close()
        repos.append(path)
    return repos


def proc_figures(pid):
    figures = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            key, _, value = line.partition(":")
            if key in ("VmRSS", "VmHWM", "RssAnon", "RssFile"):
                figures[key] = int(value.split()[0]) / 1024
            elif key == "Threads":
                figures[key] = int(value)
    return figures


class Serve:
    def __init__(self, invoke):
        self.proc = subprocess.Popen([invoke, "--serve"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     text=True, bufsize=1)
        self.serial = 0

    def pass_over(self, repos):
        ids = set()
        for path in repos:
            self.serial += 1
            ids.add(self.serial)
            self.proc.stdin.write(json.dumps({"cmd": "repo_status", "args": {"path": path}, "id": self.serial}) + "\n")
        self.proc.stdin.flush()
        while ids:
            line = self.proc.stdout.readline()
            if not line:
                raise SystemExit("quillmoor-invoke ended early")
            answer = json.loads(line)
            if "id" not in answer:
                continue  # an event
            if not answer.get("ok"):
                raise SystemExit("repo_status failed: %s" % answer.get("error"))
            ids.discard(answer["id"])

    def close(self):
        self.proc.stdin.close()
        self.proc.wait()


def git_pass(repos, parallel):
    """Wall time of one git status of every repository, `parallel` at a time, and the largest
    peak resident memory (MiB) of those processes."""
    env = dict(os.environ, LC_ALL="C")
    env.pop("LANGUAGE", None)
    started = time.perf_counter()
    running = {}
    pending = list(repos)
    peak = 0
    while pending or running:
        while pending and len(running) < parallel:
            path = pending.pop(0)
            p = subprocess.Popen(["git", "-C", path, "status", "--porcelain=v2", "--branch", "--show-stash"],
                                 stdout=subprocess.DEVNULL, env=env)
            running[p.pid] = p
        pid, status, usage = os.wait4(-1, 0)
        if pid in running:
            del running[pid]
            peak = max(peak, usage.ru_maxrss / 1024)
    return time.perf_counter() - started, peak


def median(values):
    s = sorted(values)
    n = len(s)
    return s[n // 2] if n % 2 else (s[n // 2 - 1] + s[n // 2]) / 2


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("invoke")
    ap.add_argument("work")
    ap.add_argument("source")
    ap.add_argument("--repos", type=int, default=10)
    ap.add_argument("--passes", type=int, default=20)
    o = ap.parse_args()
    repos = copies(os.path.abspath(o.source), os.path.abspath(o.work), o.repos)
    serve = Serve(o.invoke)
    ratios, rss = [], []
    git_peak = 0
    print("pass  ours ms   git ms  ratio   RSS MiB  (anon, file)  peak MiB  threads")
    for n in range(1, o.passes + 1):
        started = time.perf_counter()
        serve.pass_over(repos)
        ours = time.perf_counter() - started
        figures = proc_figures(serve.proc.pid)
        theirs, peak = git_pass(repos, 4)
        git_peak = max(git_peak, peak)
        ratios.append(ours / theirs)
        rss.append(figures["VmRSS"])
        print("%4d %8.0f %8.0f %6.2f %9.1f (%5.1f, %5.1f) %9.1f %8d" %
              (n, ours * 1000, theirs * 1000, ours / theirs, figures["VmRSS"], figures["RssAnon"], figures["RssFile"],
               figures["VmHWM"], figures["Threads"]))
        sys.stdout.flush()
    final = proc_figures(serve.proc.pid)
    serve.close()
    print("pass time ours/git: min %.2f, median %.2f" % (min(ratios), median(ratios)))
    later = rss[1:] or rss
    print("resident after pass 1: %.1f MiB; passes 2-%d: %.1f to %.1f MiB (%.1f MiB a pass from pass 2 to the last); "
          "peak %.1f MiB; git's largest process %.1f MiB" %
          (rss[0], len(rss), min(later), max(later), (rss[-1] - later[0]) / max(1, len(later) - 1), final["VmHWM"], git_peak))


if __name__ == "__main__":
    main()
