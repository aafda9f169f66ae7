#!/usr/bin/env python3
"""Makes a history of many merges of long-lived branches through `git fast-import`.

    make_merges.py OUT [--merges N] [--branches N] [--seed N]

BRANCHES long-lived branches ("topic-00" ...) grow beside main for the whole history, each
commit editing a file of its own branch's folder. Every third step is a merge: a topic branch
merged into main (most of the time) or main merged into a topic branch (the branch catching
up), until MERGES merges are made; the other steps are commits on a branch chosen at random.
Dates only grow. The branches stay (every one as a branch and as origin's remote-tracking
branch), main is checked out and a commit-graph file is written for every reachable commit.
The same arguments always give the same repository.
"""
import argparse
import os
import random
import subprocess


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--merges", type=int, default=5000)
    ap.add_argument("--branches", type=int, default=12)
    ap.add_argument("--seed", type=int, default=5)
    o = ap.parse_args()
    rng = random.Random(o.seed)
    subprocess.run(["git", "init", "-q", "-b", "main", o.out], check=True)
    env = dict(os.environ, LC_ALL="C")
    fi = subprocess.Popen(["git", "-C", o.out, "fast-import", "--quiet"], stdin=subprocess.PIPE, env=env)
    w = fi.stdin.write
    mark = 0
    clock = 1_600_000_000
    tips = {}

    def commit(branch, message, path, parents):
        nonlocal mark, clock
        mark += 1
        clock += rng.randint(20, 400)
        text = ("%s %d\n" % (message, mark)).encode()
        w(b"commit refs/heads/%s\nmark :%d\n" % (branch.encode(), mark))
        w(b"author Ada Quill <ada@example.com> %d +0000\n" % clock)
        w(b"committer Ada Quill <ada@example.com> %d +0000\n" % clock)
        msg = message.encode()
        w(b"data %d\n%s\n" % (len(msg), msg))
        if parents:
            w(b"from :%d\n" % parents[0])
            for p in parents[1:]:
                w(b"merge :%d\n" % p)
        w(b"M 100644 inline %s\ndata %d\n%s\n" % (path.encode(), len(text), text))
        tips[branch] = mark
        return mark

    commit("main", "Start", "main/start.txt", [])
    topics = ["topic-%02d" % i for i in range(o.branches)]
    for t in topics:
        commit(t, "Start " + t, "%s/file.txt" % t, [tips["main"]])
    merges = 0
    step = 0
    while merges < o.merges:
        step += 1
        t = rng.choice(topics)
        if step % 3 == 0:
            if rng.random() < 0.8:
                commit("main", "Merge branch '%s'" % t, "main/merged.txt", [tips["main"], tips[t]])
            else:
                commit(t, "Merge branch 'main' into %s" % t, "%s/caught-up.txt" % t, [tips[t], tips["main"]])
            merges += 1
        else:
            on = t if rng.random() < 0.85 else "main"
            commit(on, "Work on %s, step %d" % (on, step), "%s/file-%d.txt" % (on, rng.randint(0, 20)), [tips[on]])
    for t in topics:
        w(b"reset refs/remotes/origin/%s\nfrom :%d\n\n" % (t.encode(), tips[t]))
    w(b"reset refs/remotes/origin/main\nfrom :%d\n\n" % tips["main"])
    fi.stdin.close()
    if fi.wait() != 0:
        raise SystemExit("fast-import failed")
    subprocess.run(["git", "-C", o.out, "checkout", "-q", "-f", "main"], check=True)
    subprocess.run(["git", "-C", o.out, "gc", "-q"], check=True)
    subprocess.run(["git", "-C", o.out, "commit-graph", "write", "--reachable", "--changed-paths"], check=True)


if __name__ == "__main__":
    main()
