#!/usr/bin/env python3
"""Times ide_debugger_state for a repository whose Python program is paused under debugpy,
through `quillmoor-invoke --serve`, against the runtime probes the state view runs (each program
started directly here, as the view starts it: in the file-system root), and prints the best time
of each and the difference. debugpy's own log (DEBUGPY_LOG_DIR) tells how long the adapter took
to answer the view's four requests, so what is left is this program's share. Asserts nothing
about time; exits non-zero only when something fails to run or the session never pauses.

    bench.py INVOKE REPO [runs] [debugpy-log-dir]
"""
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from invoke_serve import Serve  # noqa: E402


def best(runs, fn):
    times, value = [], None
    for _ in range(runs):
        started = time.perf_counter()
        value = fn()
        times.append(time.perf_counter() - started)
    return min(times), value


def probes():
    """The probes the state view runs on this machine, in its order: PHP's two, Node's version,
    the first Python that answers its version, and that Python's debugpy import."""
    out = [["php", "-v"], ["php", "-m"], ["node", "--version"]]
    for python in ("python", "py", "python3"):
        out.append([python, "--version"])
        if shutil.which(python) and subprocess.run([python, "--version"], cwd="/", stdout=subprocess.DEVNULL,
                                                   stderr=subprocess.DEVNULL).returncode == 0:
            out.append([python, "-c", "import debugpy.adapter"])
            break
    return out


def run_probes(commands):
    for argv in commands:
        try:
            subprocess.run(argv, cwd="/", stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           timeout=5)
        except (FileNotFoundError, subprocess.TimeoutExpired):
            pass


VIEW_REQUESTS = ("threads", "stackTrace", "scopes", "variables")


def adapter_answer_times(log_dir):
    """The time debugpy took to answer the four requests of each state view, one sum per view,
    from its adapter log (its messages with the client, stamped in milliseconds)."""
    logs = glob.glob(f"{log_dir}/debugpy.adapter-*.log")
    if not logs:
        return []
    stamp = re.compile(r"^[A-Z]\+(\d+\.\d+): ")
    message_start = re.compile(r"Client\[1\] (-->|<--) \{$")
    sent, answered, order = {}, {}, []
    with open(logs[0]) as f:
        lines = f.read().splitlines()
    at, i = 0.0, 0
    while i < len(lines):
        line = lines[i]
        i += 1
        if m := stamp.match(line):
            at = float(m.group(1))
        start = message_start.search(line)
        if not start:
            continue
        # A message is logged as indented JSON up to the next stamped line or message.
        body = ["{"]
        while i < len(lines) and not stamp.match(lines[i]) and not message_start.search(lines[i]):
            body.append(lines[i])
            i += 1
        try:
            message = json.loads("\n".join(body))
        except ValueError:
            continue
        if start.group(1) == "-->" and message.get("command") in VIEW_REQUESTS:
            sent[message["seq"]] = at
            order.append((message["seq"], message["command"]))
        elif start.group(1) == "<--" and message.get("type") == "response":
            answered[message.get("request_seq")] = at
    views, current = [], None
    for seq, command in order:
        if command == "threads":
            current = 0.0
            views.append(current)
        if seq in answered and views:
            views[-1] += answered[seq] - sent[seq]
    return views


def main():
    invoke, repo = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 10
    log_dir = sys.argv[4] if len(sys.argv) > 4 else None
    serve = Serve(invoke)
    serve.call("ide_set_read_write_trust", {"repoPath": repo, "trusted": True})
    serve.call("ide_debugger_toggle_breakpoint", {"repoPath": repo, "relPath": "main.py", "line": 3})
    started = time.perf_counter()
    serve.call("ide_debugger_start", {"repoPath": repo, "configId": "python:launch-file"})
    print(f"ide_debugger_start: {(time.perf_counter() - started) * 1000:.0f} ms to a running session")

    state = {}
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        state = serve.call("ide_debugger_state", {"repoPath": repo})
        session = state["sessions"][0]
        if session["status"] == "paused" and session["variables"]:
            break
        time.sleep(0.05)
    else:
        sys.exit(f"the session never paused with its variables: {json.dumps(state)[:2000]}")

    commands = probes()
    probe_time, _ = best(runs, lambda: run_probes(commands))
    times = []
    for _ in range(runs):
        started = time.perf_counter()
        view = serve.call("ide_debugger_state", {"repoPath": repo})
        times.append(time.perf_counter() - started)
    view_time = min(times)
    session = view["sessions"][0]
    if session["status"] != "paused" or not session["stack"]:
        sys.exit("the paused session lost its stack")
    over = view_time - probe_time
    print(f"ide_debugger_state (paused at {session['stack'][0]['rel_path']}:{session['stack'][0]['line']}, "
          f"{len(session['threads'])} thread(s), {len(session['stack'])} frame(s), "
          f"{len(session['variables'])} variable(s)): {view_time * 1000:.0f} ms")
    print(f"the {len(commands)} probes run directly: {probe_time * 1000:.0f} ms; ide_debugger_state is "
          f"{over * 1000:.0f} ms above them (aim <= 50 ms), ratio {view_time / probe_time:.2f}; "
          f"total {view_time * 1000:.0f} ms (aim < 500 ms)")
    serve.call("ide_debugger_control", {"repoPath": repo, "action": "stop"})
    serve.close()
    answers = adapter_answer_times(log_dir)[-runs:] if log_dir else []
    if len(answers) == runs:
        ours = min(t - a - probe_time for t, a in zip(times, answers))
        print(f"of which debugpy answered the view's 4 requests in {min(answers) * 1000:.0f} ms at best; "
              f"left for this program beside the probes and the adapter: {ours * 1000:.0f} ms (aim <= 50 ms)")


if __name__ == "__main__":
    main()
