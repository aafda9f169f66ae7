"""An S3-compatible store for tests, in the standard library only, over TLS.

It recomputes every request's AWS Signature Version 4 itself from the raw request line, the Host
header, the body and the date, and refuses what does not match. Objects live in memory per host.
The first label of the Host decides special behaviour: "denied" answers 403 to everything,
"down" answers 503, "missing" answers 404 to HEAD. A PUT whose key ends in "toolong" is refused
with a long error document. Every request is logged as one JSON line.

usage: s3_stub.py PORT CERT KEY ACCESS_KEY_ID SECRET LOG
"""
import datetime
import hashlib
import hmac
import http.server
import json
import ssl
import sys
import threading

PORT, CERT, KEY, KEY_ID, SECRET, LOG = sys.argv[1:7]
OBJECTS = {}
LOCK = threading.Lock()


def sign(key, msg):
    return hmac.new(key, msg.encode(), hashlib.sha256).digest()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body=b"", content_type="application/xml"):
        self.send_response(status)
        self.send_header("Content-Length", str(len(body)))
        if body:
            self.send_header("Content-Type", content_type)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def verify(self, body):
        """The problem with the request's signature, or None when it is right."""
        auth = self.headers.get("Authorization", "")
        prefix = "AWS4-HMAC-SHA256 "
        if not auth.startswith(prefix):
            return "no SigV4 authorization", None
        fields = dict(part.strip().split("=", 1) for part in auth[len(prefix):].split(","))
        key_id, date, region, service, term = fields["Credential"].split("/")
        if key_id != KEY_ID or service != "s3" or term != "aws4_request":
            return "bad credential scope", region
        if fields["SignedHeaders"] != "host;x-amz-content-sha256;x-amz-date":
            return "unexpected signed headers " + fields["SignedHeaders"], region
        amz_date = self.headers.get("x-amz-date", "")
        when = datetime.datetime.strptime(amz_date, "%Y%m%dT%H%M%SZ").replace(tzinfo=datetime.timezone.utc)
        if abs((datetime.datetime.now(datetime.timezone.utc) - when).total_seconds()) > 900:
            return "request time too far from now", region
        if amz_date[:8] != date:
            return "scope date differs from x-amz-date", region
        payload = hashlib.sha256(body).hexdigest()
        if self.headers.get("x-amz-content-sha256") != payload:
            return "payload hash does not match the body", region
        path, _, query = self.path.partition("?")
        host = self.headers.get("Host", "")
        canonical = "\n".join([self.command, path, query,
                               "host:" + host, "x-amz-content-sha256:" + payload, "x-amz-date:" + amz_date, "",
                               fields["SignedHeaders"], payload])
        scope = "/".join([date, region, service, term])
        to_sign = "\n".join(["AWS4-HMAC-SHA256", amz_date, scope, hashlib.sha256(canonical.encode()).hexdigest()])
        k = sign(("AWS4" + SECRET).encode(), date)
        for part in (region, service, term):
            k = sign(k, part)
        expected = hmac.new(k, to_sign.encode(), hashlib.sha256).hexdigest()
        if not hmac.compare_digest(expected, fields["Signature"]):
            return "signature does not match", region
        return None, region

    def handle_any(self):
        length = int(self.headers.get("Content-Length", "0") or "0")
        body = self.rfile.read(length) if length else b""
        problem, region = self.verify(body)
        host = self.headers.get("Host", "")
        label = host.split(".")[0]
        with open(LOG, "a") as log:
            log.write(json.dumps({"method": self.command, "raw_path": self.path, "host": host, "region": region,
                                  "problem": problem, "user_agent": self.headers.get("User-Agent"),
                                  "bytes": len(body)}) + "\n")
        if problem:
            return self.answer(403, ("<Error><Code>SignatureDoesNotMatch</Code><Message>%s</Message></Error>"
                                     % problem).encode())
        if label == "denied":
            return self.answer(403, b"<Error><Code>AccessDenied</Code></Error>")
        if label == "down":
            return self.answer(503, b"<Error><Code>SlowDown</Code></Error>")
        key = (host, self.path.partition("?")[0])
        if self.command == "HEAD":
            return self.answer(404 if label == "missing" else 200)
        if self.command == "PUT":
            if key[1].endswith("toolong"):
                return self.answer(400, ("\u00e9" * 300 + "y" * 300).encode(), "text/plain; charset=utf-8")
            with LOCK:
                OBJECTS[key] = body
            return self.answer(200)
        if self.command == "GET":
            with LOCK:
                data = OBJECTS.get(key)
            if data is None:
                return self.answer(404, b"<Error><Code>NoSuchKey</Code></Error>")
            return self.answer(200, data, "application/octet-stream")
        return self.answer(405)

    do_GET = do_PUT = do_HEAD = handle_any


server = http.server.ThreadingHTTPServer(("127.0.0.1", int(PORT)), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(CERT, KEY)
server.socket = context.wrap_socket(server.socket, server_side=True)
print("ready", flush=True)
server.serve_forever()
