#!/usr/bin/env python3
"""Times ide_search through `quillmoor-invoke --serve` against `rg -F` on a real-shaped tree: every
occurrence of a text found nowhere, of one found a few dozen times and of one found some hundred
times, in ROUNDS alternating
pairs, and prints for each the minimum and median times and the minimum and median of the pairs'
ratios. Both searches must find the same places (path, line, column), or the run fails; nothing
is asserted about time.

    real_tree.py INVOKE TREE [rounds]
"""
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from invoke_serve import Serve  # noqa: E402

# The last is found in some hundreds of places in as many files, as a common identifier is in a
# real project: there the excerpts, columns and the reply's size count as much as the reading.
QUERIES = [("found nowhere", "zqxjvkbwpf"), ("found a few dozen times", "moor quill ink"),
           ("found some hundred times", "h ink b")]


def rg_places(out):
    places = set()
    for line in out.decode("utf-8", "replace").splitlines():
        path, number, column, _ = line.split(":", 3)
        places.add((path.removeprefix("./"), int(number), int(column)))
    return places


def main():
    invoke, tree = sys.argv[1], sys.argv[2]
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 10
    serve = Serve(invoke)
    for name, query in QUERIES:
        ours_call = lambda: serve.call("ide_search", {"repoPath": tree, "query": query, "caseSensitive": True,
                                                      "maxResults": 1000})
        # -o: a line per occurrence, as the search lists them.
        rg_argv = ["rg", "-F", "-o", "-n", "--column", "--no-heading", "-e", query, "."]
        rg_call = lambda: subprocess.run(rg_argv, cwd=tree, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
        found, rg_out = ours_call(), rg_call()  # also warms the page cache for both
        if found["truncated"]:
            sys.exit(f"{name}: the search reached its limit; pick a rarer text")
        ours = {(m["rel_path"], m["line_number"], m["line_byte_offset"] + 1) for m in found["results"]}
        if ours != rg_places(rg_out):
            sys.exit(f"{name}: the searches disagree ({len(ours)} places against {len(rg_places(rg_out))})")
        mine, theirs, ratios = [], [], []
        for _ in range(rounds):
            started = time.perf_counter()
            ours_call()
            a = time.perf_counter() - started
            started = time.perf_counter()
            rg_call()
            b = time.perf_counter() - started
            mine.append(a * 1000)
            theirs.append(b * 1000)
            ratios.append(a / b)
        print(f"{name} ({len(ours)} places, {found['files_scanned']} files): ide_search min {min(mine):.1f} / "
              f"median {statistics.median(mine):.1f} ms; rg -F min {min(theirs):.1f} / median "
              f"{statistics.median(theirs):.1f} ms; ratio min {min(ratios):.2f} / median "
              f"{statistics.median(ratios):.2f} (goal <= 1.0)")
    serve.close()


if __name__ == "__main__":
    main()
