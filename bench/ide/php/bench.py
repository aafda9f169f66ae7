#!/usr/bin/env python3
"""Times ide_php_laravel_state through `quillmoor-invoke --serve` on a generated Laravel
application, from its Laravel index and from the fallback scanners (a route file that is not
UTF-8 sends the state there), against `rg --count 'Route::|class '` over the same tree, in one
run, and prints the best time of each (ours until its whole answer has arrived) and
the ratios. Asserts nothing about time; exits non-zero
only when something fails to run or the state misses what the tree holds.

    bench.py INVOKE TREE [runs]
"""
import json
import os
import subprocess
import sys
import time


class Serve:
    def __init__(self, invoke):
        self.proc = subprocess.Popen([invoke, "--serve"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     text=True, bufsize=1)
        self.next_id = 0

    def call(self, cmd, args):
        """The answer's line, as soon as it has arrived (reading it is the client's work)."""
        self.next_id += 1
        self.proc.stdin.write(json.dumps({"cmd": cmd, "args": args, "id": self.next_id}) + "\n")
        self.proc.stdin.flush()
        return self.proc.stdout.readline()

    @staticmethod
    def value(cmd, line):
        answer = json.loads(line)
        if not answer.get("ok"):
            sys.exit(f"{cmd} failed: {answer.get('error')}")
        return answer["value"]

    def close(self):
        self.proc.stdin.close()
        self.proc.wait()


def best(runs, fn):
    times, value = [], None
    for _ in range(runs):
        started = time.perf_counter()
        value = fn()
        times.append(time.perf_counter() - started)
    return min(times), value


def counts(laravel):
    return {k: len(laravel[k]) for k in ("routes", "controllers", "models", "migrations", "blade_templates",
                                         "artisan_commands")}


def main():
    invoke, tree = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    serve = Serve(invoke)
    rg = lambda: subprocess.run(["rg", "--count", "Route::|class "], cwd=tree, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, check=True).stdout
    rg()  # the page cache warm for both alike
    rg_time, rg_out = best(runs, rg)
    hits = sum(int(line.rsplit(":", 1)[1]) for line in rg_out.decode().splitlines())

    state = lambda: serve.call("ide_php_laravel_state", {"repoPath": tree})
    ours, line = best(runs, state)
    laravel = Serve.value("ide_php_laravel_state", line)["laravel"]
    if not laravel["detected"] or not laravel["routes"] or not laravel["controllers"]:
        sys.exit("the state missed the application")
    print(f"rg --count: {rg_time * 1000:.0f} ms ({hits} lines)")
    print(f"ide_php_laravel_state from the index: {ours * 1000:.0f} ms {counts(laravel)}, truncated "
          f"{laravel['truncated']}; ratio to rg {ours / rg_time:.2f} (aim under 1 s and <= 5)")

    broken = os.path.join(tree, "routes", "legacy", "old", "broken.php")
    os.makedirs(os.path.dirname(broken), exist_ok=True)
    with open(broken, "wb") as f:
        f.write(b"<?php // caf\xe9\n")
    try:
        fallback, line = best(runs, state)
    finally:
        os.remove(broken)
    value = Serve.value("ide_php_laravel_state", line)
    print(f"ide_php_laravel_state from the fallback scanners: {fallback * 1000:.0f} ms {counts(value['laravel'])}; "
          f"ratio to rg {fallback / rg_time:.2f}")
    serve.close()


if __name__ == "__main__":
    main()
