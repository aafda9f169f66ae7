#!/usr/bin/env python3
"""A minimal Language Server Protocol client over a server's standard streams: frames messages,
answers the server's own requests with null, and waits for the answer to each request by id.
The language-server benchmark drives the same server with it that the program drives, so that
the difference is what the program adds.

    client = LspClient(["typescript-language-server", "--stdio"], cwd)
    client.request("initialize", {...}); client.notify("initialized", {}); client.close()
"""
import json
import subprocess
import threading


class LspClient:
    def __init__(self, argv, cwd):
        self.proc = subprocess.Popen(argv, cwd=cwd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL)
        self.next_id = 0
        self.answers = {}
        self.ready = threading.Condition()
        self.write_lock = threading.Lock()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _write(self, message):
        body = json.dumps(message, separators=(",", ":")).encode()
        with self.write_lock:
            self.proc.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
            self.proc.stdin.flush()

    def _read(self):
        out = self.proc.stdout
        while True:
            length = None
            while True:
                line = out.readline()
                if not line:
                    return
                line = line.rstrip(b"\r\n")
                if not line:
                    break
                if line.lower().startswith(b"content-length:"):
                    length = int(line.split(b":", 1)[1])
            message = json.loads(out.read(length))
            if "method" in message:
                if "id" in message:
                    self._write({"id": message["id"], "jsonrpc": "2.0", "result": None})
                continue
            with self.ready:
                self.answers[message.get("id")] = message
                self.ready.notify_all()

    def request(self, method, params, timeout=30):
        self.next_id += 1
        rid = self.next_id
        self._write({"id": rid, "jsonrpc": "2.0", "method": method, "params": params})
        with self.ready:
            if not self.ready.wait_for(lambda: rid in self.answers, timeout):
                raise TimeoutError(f"{method} got no answer in {timeout} s")
            return self.answers.pop(rid)

    def notify(self, method, params):
        self._write({"jsonrpc": "2.0", "method": method, "params": params})

    def close(self):
        try:
            self.request("shutdown", None, timeout=10)
            self.notify("exit", None)
        finally:
            self.proc.wait(timeout=10)
