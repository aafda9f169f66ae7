#!/usr/bin/env python3
"""Times the IDE refactor commands through `quillmoor-invoke --serve` against git on the same
repository, in one run: the rename preview and the usage search of loadUser against
`git grep -w -c loadUser`, and the preview and apply of a 50-file AI patch against `git apply` in
a clone. Prints the best time of each and the ratios. Asserts nothing about time; exits non-zero
only when something fails to run or the counts disagree.

    bench.py INVOKE REPO [runs]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from invoke_serve import Serve  # noqa: E402


def best(runs, fn, before=None):
    times, value = [], None
    for _ in range(runs):
        if before:
            before()
        started = time.perf_counter()
        value = fn()
        times.append(time.perf_counter() - started)
    return min(times), value


def run(argv, cwd, stdin=None):
    return subprocess.run(argv, cwd=cwd, input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, check=True).stdout


def fifty_file_patch(repo):
    """git's diff of one edited line in each of 50 files, the files put back afterwards."""
    edited = []
    for folder, _, names in sorted(os.walk(os.path.join(repo, "src"))):
        for name in sorted(names):
            if len(edited) == 50 or name == "api.ts":
                continue
            path = os.path.join(folder, name)
            with open(path) as f:
                lines = f.read().split("\n")
            lines[3] = lines[3] + " // reviewed"
            with open(path, "w") as f:
                f.write("\n".join(lines))
            edited.append(path)
    patch = run(["git", "diff"], repo)
    run(["git", "checkout", "-q", "--", "."], repo)
    return patch


def main():
    invoke, repo = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    serve = Serve(invoke)
    at = {"repoPath": repo, "relPath": "src/api.ts", "line": 1, "column": 18}

    grep_count = lambda: sum(int(l.rsplit(":", 1)[1]) for l in run(["git", "grep", "-w", "-c", "loadUser"], repo).splitlines())
    grep_count()  # the page cache warmed for every reader alike
    git, count = best(runs, grep_count)
    rename, preview = best(runs, lambda: serve.call("ide_rename_preview", dict(at, newName="fetchUser", maxResults=1000)))
    usages, found = best(runs, lambda: serve.call("ide_refactor_find_usages", dict(at, maxResults=1000)))
    if preview["total_matches"] != count or found["total_references"] != count:
        sys.exit(f"the counts disagree: git grep {count}, rename {preview['total_matches']}, usages {found['total_references']}")
    print(f"{count} occurrences in {len(preview['files'])} files: git grep -w -c {git * 1000:.0f} ms, "
          f"ide_rename_preview {rename * 1000:.0f} ms (ratio {rename / git:.2f}, aim <= 2), "
          f"ide_refactor_find_usages {usages * 1000:.0f} ms (ratio {usages / git:.2f}, aim <= 2)")

    patch = fifty_file_patch(repo)
    serve.call("ide_set_read_write_trust", {"repoPath": repo, "trusted": True})
    reset = lambda: run(["git", "checkout", "-q", "--", "."], repo)
    ai_preview, shown = best(runs, lambda: serve.call("ide_ai_patch_preview", {"repoPath": repo, "diff": patch}))
    if shown["blockers"] or shown["total_files"] != 50:
        sys.exit(f"the AI patch preview is blocked: {shown['blockers'][:3]}")
    ai_apply, applied = best(runs, lambda: serve.call("ide_refactor_apply", {"repoPath": repo, "preview": shown}), before=reset)
    reset()
    clone = tempfile.mkdtemp(prefix="qm-refactor-clone-")
    try:
        run(["git", "clone", "-q", repo, clone], None)
        git_apply, _ = best(runs, lambda: run(["git", "apply", "-"], clone, patch),
                            before=lambda: run(["git", "checkout", "-q", "--", "."], clone))
    finally:
        shutil.rmtree(clone)
    if applied["total_files"] != 50:
        sys.exit("the AI patch apply did not write 50 files")
    print(f"50-file AI patch: git apply {git_apply * 1000:.0f} ms, ide_ai_patch_preview {ai_preview * 1000:.0f} ms "
          f"(ratio {ai_preview / git_apply:.2f}), ide_refactor_apply {ai_apply * 1000:.0f} ms "
          f"(ratio {ai_apply / git_apply:.2f}, aim <= 3)")
    serve.close()


if __name__ == "__main__":
    main()
