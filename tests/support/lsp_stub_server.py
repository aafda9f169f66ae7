#!/usr/bin/env python3
"""A language server that does what its client tells it, for the tests of the language-server
client: it answers "initialize" and "shutdown", ends at "exit", and carries out the steps of a
"stub/run" request one by one before it answers it (raw bytes, messages of its own, server
requests whose answers it reports back, late and repeated answers, standard-error lines, silence,
an exit or a signal).

    lsp_stub_server.py              serve
    lsp_stub_server.py deaf         never read standard input
    lsp_stub_server.py exit N       exit with code N at once
    lsp_stub_server.py raw TEXT     write TEXT (with \\r and \\n as escapes) to standard output, then serve
"""
import json
import os
import signal
import sys
import threading
import time

out = sys.stdout.buffer
out_lock = threading.Lock()
exit_code = int(os.environ.get("QM_STUB_EXIT_CODE", "0"))


def write_raw(data):
    with out_lock:
        out.write(data)
        out.flush()


def send(message):
    body = json.dumps(message).encode()
    write_raw(b"Content-Length: %d\r\n\r\n" % len(body) + body)


def read_message(stream):
    length = None
    while True:
        line = stream.readline()
        if not line:
            return None
        line = line.rstrip(b"\r\n")
        if not line:
            break
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value.strip())
    return json.loads(stream.read(length))


# Answers to the server requests this stub sent, by id.
answers = {}
answers_ready = threading.Condition()
next_server_id = [1000]


def server_request(method, params):
    with answers_ready:
        next_server_id[0] += 1
        rid = next_server_id[0]
    send({"jsonrpc": "2.0", "id": rid, "method": method, "params": params})
    with answers_ready:
        answers_ready.wait_for(lambda: rid in answers, timeout=10)
        return answers.get(rid)


def run_steps(request):
    """Carries out the steps of a stub/run request; returns the result to answer with, or None
    when the steps answered (or chose not to) themselves."""
    rid = request["id"]
    reported = []
    answer = True
    for step in request["params"]["steps"]:
        kind = step["do"]
        if kind == "raw":
            write_raw(step["text"].encode("latin-1"))
        elif kind == "send":
            send(step["message"])
        elif kind == "notify":
            for i in range(step.get("count", 1)):
                send({"jsonrpc": "2.0", "method": step["method"], "params": step.get("params", {"n": i})})
        elif kind == "request":
            reported.append(server_request(step["method"], step.get("params")))
        elif kind == "stderr":
            sys.stderr.buffer.write(step["text"].encode("utf-8", "surrogateescape"))
            sys.stderr.buffer.flush()
        elif kind == "sleep":
            time.sleep(step["ms"] / 1000.0)
        elif kind == "answer":
            send({"jsonrpc": "2.0", "id": step.get("id", rid), "result": step.get("result")})
            answer = False
        elif kind == "later":
            def late(ms=step["ms"], result=step.get("result")):
                time.sleep(ms / 1000.0)
                send({"jsonrpc": "2.0", "id": rid, "result": result})
            threading.Thread(target=late, daemon=True).start()
            answer = False
        elif kind == "error":
            send({"jsonrpc": "2.0", "id": rid, "error": {"code": -32601, "message": step["message"]}})
            answer = False
        elif kind == "silence":
            answer = False
        elif kind == "exit":
            out.flush()
            os._exit(step["code"])
        elif kind == "kill":
            os.kill(os.getpid(), getattr(signal, step["signal"]))
    if answer:
        send({"jsonrpc": "2.0", "id": rid, "result": {"reported": reported}})


def serve():
    stream = sys.stdin.buffer
    while True:
        message = read_message(stream)
        if message is None:
            os._exit(exit_code)
        method = message.get("method")
        if method is None:
            with answers_ready:
                answers[message.get("id")] = message
                answers_ready.notify_all()
            continue
        if method == "initialize":
            send({"jsonrpc": "2.0", "id": message["id"], "result": {"capabilities": {}, "echo": message}})
        elif method == "shutdown":
            send({"jsonrpc": "2.0", "id": message["id"], "result": None})
        elif method == "exit":
            os._exit(exit_code)
        elif method == "stub/run":
            threading.Thread(target=run_steps, args=(message,), daemon=True).start()
        elif method == "stub/echo":
            send({"jsonrpc": "2.0", "id": message["id"], "result": message})
        elif "id" in message:
            send({"jsonrpc": "2.0", "id": message["id"], "result": None})
        else:
            # A notification: told back as one of the stub's own, so a test can see it arrived.
            send({"jsonrpc": "2.0", "method": "stub/received", "params": message})


def main():
    args = sys.argv[1:]
    if args[:1] == ["deaf"]:
        while True:
            time.sleep(60)
    if args[:1] == ["exit"]:
        os._exit(int(args[1]))
    if args[:1] == ["raw"]:
        write_raw(args[1].replace("\\r", "\r").replace("\\n", "\n").encode("latin-1"))
    serve()


main()
