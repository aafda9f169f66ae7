#!/usr/bin/env python3
"""Times the IDE search commands through `quillmoor-invoke --serve` against `git grep -F -I` and
`rg -F -uuu` on the same repository, in one run, and prints the best time of each and the ratios.
Asserts nothing about time; exits non-zero only when something fails to run or the searches
disagree on whether the query occurs.

    bench.py INVOKE REPO [runs]
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from invoke_serve import Serve  # noqa: E402

NO_MATCH = "zqxjvkbwpf"
COMMON = "component"


def best(runs, fn):
    times, value = [], None
    for _ in range(runs):
        started = time.perf_counter()
        value = fn()
        times.append(time.perf_counter() - started)
    return min(times), value


def program(argv, cwd):
    return lambda: subprocess.run(argv, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout


def main():
    invoke, repo = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    serve = Serve(invoke)
    search = lambda query, limit=None: lambda: serve.call(
        "ide_search", {"repoPath": repo, "query": query, "caseSensitive": True, "maxResults": limit})

    # Warm the page cache for every reader alike.
    program(["git", "grep", "-F", "-I", "-q", NO_MATCH], repo)()

    ours, found = best(runs, search(NO_MATCH))
    git, git_out = best(runs, program(["git", "grep", "-F", "-I", "-n", "--column", "-e", NO_MATCH], repo))
    rg, rg_out = best(runs, program(["rg", "-F", "-uuu", "-n", "--column", "-e", NO_MATCH], repo))
    if found["results"] or git_out or rg_out:
        sys.exit("the searches disagree: the no-match query was found")
    print(f"no match ({found['files_scanned']} files scanned): ide_search {ours * 1000:.0f} ms, "
          f"git grep {git * 1000:.0f} ms, rg {rg * 1000:.0f} ms; "
          f"ratio to git grep {ours / git:.2f} (aim <= 1.0), to rg {ours / rg:.2f} (aim <= 4)")

    limited, hits = best(runs, search(COMMON, 200))
    if not hits["truncated"]:
        sys.exit("the common word was not found 200 times")
    print(f"common word, limit 200: ide_search {limited * 1000:.1f} ms (aim < 50 ms)")

    preview, shown = best(runs, lambda: serve.call("ide_replace_preview", {
        "repoPath": repo, "query": NO_MATCH, "replacement": "x", "caseSensitive": True, "maxResults": None}))
    if shown["total_matches"]:
        sys.exit("the replace preview found the no-match query")
    print(f"replace preview, no match: {preview * 1000:.0f} ms; ratio to ide_search {preview / ours:.2f} (aim <= 2)")

    state_time, state = best(runs, lambda: serve.call("ide_workspace_state", {"repoPath": repo}))
    print(f"ide_workspace_state ({state['file_count']} files, capped {state['file_count_truncated']}): "
          f"{state_time * 1000:.0f} ms (aim < 300 ms)")
    serve.close()


if __name__ == "__main__":
    main()
