"""A recording WebDAV server for tests: every request is logged as one JSON line (method, raw path,
authorization, depth) so a test can check exact request order; answers are fixed: MKCOL 405 (as
if every collection existed), PROPFIND 207 with the right credentials and 401 otherwise, PUT 201
(or 507 with a long error page when the path holds "refuse"), GET the stored bytes or 404.

usage: webdav_stub.py PORT USER PASSWORD LOG
"""
import base64
import http.server
import json
import sys
import threading

PORT, USER, PASSWORD, LOG = sys.argv[1:5]
GOOD = "Basic " + base64.b64encode((USER + ":" + PASSWORD).encode()).decode()
OBJECTS = {}
LOCK = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body=b""):
        self.send_response(status)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def handle_any(self):
        length = int(self.headers.get("Content-Length", "0") or "0")
        body = self.rfile.read(length) if length else b""
        auth = self.headers.get("Authorization")
        with LOCK, open(LOG, "a") as log:
            log.write(json.dumps({"method": self.command, "path": self.path, "authorization": auth,
                                  "depth": self.headers.get("Depth"),
                                  "user_agent": self.headers.get("User-Agent")}) + "\n")
        if auth != GOOD:
            return self.answer(401)
        if self.command == "MKCOL":
            return self.answer(405)
        if self.command == "PROPFIND":
            return self.answer(207, b"<?xml version='1.0'?><multistatus xmlns='DAV:'/>")
        if self.command == "PUT":
            if "refuse" in self.path:
                return self.answer(507, ("z" * 450).encode())
            with LOCK:
                OBJECTS[self.path] = body
            return self.answer(201)
        if self.command == "GET":
            with LOCK:
                data = OBJECTS.get(self.path)
            return self.answer(404) if data is None else self.answer(200, data)
        return self.answer(405)

    do_GET = do_PUT = do_MKCOL = do_PROPFIND = handle_any


server = http.server.ThreadingHTTPServer(("127.0.0.1", int(PORT)), Handler)
server.serve_forever()
