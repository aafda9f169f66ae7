#!/usr/bin/env python3
"""The language-server benchmark, in one run:

1. typescript-language-server on a generated project of 200 modules: each module opened
   (textDocument/didOpen), its document symbols asked for and a rename previewed
   (textDocument/rename, the server's workspace edit, applied by nobody), once through the
   program's commands (ide_lsp_start, ide_lsp_notify, ide_lsp_document_symbols, ide_lsp_request
   via quillmoor-invoke --serve) and once by a minimal client that drives the same server
   directly (bench/ide/lsp_client.py). Medians per call and what the program adds.
2. ide_definition_lookup and ide_hover_info over 2,000 files of 20 KB against `git grep -w` for
   the same name.

Asserts nothing about time; exits non-zero only when something fails to run.

    bench.py INVOKE PROJECT TREE [runs]
"""
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from invoke_serve import Serve  # noqa: E402
from lsp_client import LspClient  # noqa: E402

WARM_UP = 20  # modules opened before timing starts, while the server loads the project


def timed(fn):
    started = time.perf_counter()
    value = fn()
    return time.perf_counter() - started, value


def uri(root, rel):
    return "file://" + os.path.join(root, rel)


def initialize_params(root):
    return {"processId": None, "rootUri": uri(root, ""), "capabilities": {
        "textDocument": {"documentSymbol": {"hierarchicalDocumentSymbolSupport": True}, "rename": {}}}}


def modules(root):
    return sorted(os.listdir(os.path.join(root, "src")))


def open_params(root, name):
    rel = f"src/{name}"
    with open(os.path.join(root, rel), encoding="utf-8") as f:
        text = f.read()
    return rel, {"textDocument": {"uri": uri(root, rel), "languageId": "typescript", "version": 1, "text": text}}


def rename_params(root, rel, index):
    # "export class Service{i} {" stands on line 3 (line 1 without an import).
    line = 2 if index > 0 else 1
    return {"textDocument": {"uri": uri(root, rel)}, "position": {"line": line, "character": 14},
            "newName": f"Renamed{index}"}


def through_program(invoke, root):
    serve = Serve(invoke)
    serve.call("ide_set_read_write_trust", {"repoPath": root, "trusted": True})
    status = serve.call("ide_lsp_start", {"repoPath": root, "language": "typescript"})
    if status["status"] != "running":
        sys.exit(f"the server did not start: {status}")
    init = serve.call("ide_lsp_request", {"repoPath": root, "language": "typescript", "method": "initialize",
                                          "params": initialize_params(root), "timeoutMs": 30000})
    if init["timed_out"]:
        sys.exit("initialize timed out")
    serve.call("ide_lsp_notify", {"repoPath": root, "language": "typescript", "method": "initialized", "params": {}})
    times = {"open": [], "symbols": [], "rename": []}
    for index, name in enumerate(modules(root)):
        rel, params = open_params(root, name)
        t_open, _ = timed(lambda: serve.call("ide_lsp_notify", {"repoPath": root, "language": "typescript",
                                                                 "method": "textDocument/didOpen", "params": params}))
        t_sym, sym = timed(lambda: serve.call("ide_lsp_document_symbols", {"repoPath": root, "language": "typescript",
                                                                           "relPath": rel, "timeoutMs": 30000}))
        t_ren, ren = timed(lambda: serve.call("ide_lsp_request", {"repoPath": root, "language": "typescript",
                                                                  "method": "textDocument/rename",
                                                                  "params": rename_params(root, rel, index),
                                                                  "timeoutMs": 30000}))
        if sym["timed_out"] or ren["timed_out"] or "result" not in (ren["response"] or {}):
            sys.exit(f"{rel}: no answer through the program: {sym} {ren}")
        if index >= WARM_UP:
            times["open"].append(t_open)
            times["symbols"].append(t_sym)
            times["rename"].append(t_ren)
    serve.call("ide_lsp_request", {"repoPath": root, "language": "typescript", "method": "shutdown", "timeoutMs": 10000})
    serve.call("ide_lsp_notify", {"repoPath": root, "language": "typescript", "method": "exit"})
    serve.close()
    return times


def directly(root):
    client = LspClient([os.path.join(root, "node_modules/.bin/typescript-language-server"), "--stdio"], root)
    client.request("initialize", initialize_params(root))
    client.notify("initialized", {})
    times = {"open": [], "symbols": [], "rename": []}
    for index, name in enumerate(modules(root)):
        rel, params = open_params(root, name)
        t_open, _ = timed(lambda: client.notify("textDocument/didOpen", params))
        t_sym, _ = timed(lambda: client.request("textDocument/documentSymbol", {"textDocument": {"uri": uri(root, rel)}}))
        t_ren, ren = timed(lambda: client.request("textDocument/rename", rename_params(root, rel, index)))
        if "result" not in ren:
            sys.exit(f"{rel}: no rename answer directly: {ren}")
        if index >= WARM_UP:
            times["open"].append(t_open)
            times["symbols"].append(t_sym)
            times["rename"].append(t_ren)
    client.close()
    return times


def best(runs, fn):
    return min(timed(fn)[0] for _ in range(runs))


def lookups(invoke, tree, runs):
    files = sorted(os.listdir(os.path.join(tree, "src")))
    # The declaration stands on line 1 of the middle file.
    all_files = sorted(f"src/{area}/{name}" for area in files for name in os.listdir(os.path.join(tree, "src", area)))
    declared = all_files[len(all_files) // 2]
    serve = Serve(invoke)
    at = {"repoPath": tree, "relPath": declared, "line": 1, "column": 17}
    found = serve.call("ide_definition_lookup", at)
    if found["symbol"] != "targetLookup" or len(found["definitions"]) != 1:
        sys.exit(f"the lookup did not find the one definition: {found}")
    ours = best(runs, lambda: serve.call("ide_definition_lookup", at))
    hover = best(runs, lambda: serve.call("ide_hover_info", at))
    serve.close()
    grep = best(runs, lambda: subprocess.run(["git", "grep", "-w", "-n", "targetLookup"], cwd=tree,
                                             stdout=subprocess.DEVNULL, check=True))
    print(f"over {len(all_files)} files of 20 KB (best of {runs}): ide_definition_lookup {ours * 1000:.0f} ms, "
          f"ide_hover_info {hover * 1000:.0f} ms, git grep -w {grep * 1000:.0f} ms; "
          f"ratios {ours / grep:.2f} and {hover / grep:.2f} (aim <= 2)")


def main():
    invoke, project, tree = sys.argv[1], sys.argv[2], sys.argv[3]
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 5
    ours = through_program(invoke, project)
    direct = directly(project)
    count = len(ours["open"])
    print(f"typescript-language-server, {len(modules(project))} modules ({count} timed after {WARM_UP} to warm up), "
          f"median per call:")
    for op, label in (("open", "didOpen"), ("symbols", "documentSymbol"), ("rename", "rename preview")):
        a, b = statistics.median(ours[op]) * 1000, statistics.median(direct[op]) * 1000
        ratio = a / b if b > 0 else float("inf")
        print(f"  {label}: through the program {a:.2f} ms, directly {b:.2f} ms; added {a - b:.2f} ms, "
              f"ratio {ratio:.2f} (aim: added <= 10 ms or ratio <= 1.10)")
    lookups(invoke, tree, runs)


if __name__ == "__main__":
    main()
