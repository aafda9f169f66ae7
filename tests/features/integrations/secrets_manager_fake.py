"""Answers as the AWS Secrets Manager endpoint over TLS on 127.0.0.1:443, inside the network
namespace the test starts the AWS tool in. One secret, "prod/db"; any other id is not found.
Writes READY_FILE once it listens and serves until killed."""
import json
import os
import ssl
from http.server import BaseHTTPRequestHandler, HTTPServer


class Handler(BaseHTTPRequestHandler):
    def do_POST(self):
        body = json.loads(self.rfile.read(int(self.headers.get("Content-Length", "0"))) or b"{}")
        if self.headers.get("X-Amz-Target") == "secretsmanager.GetSecretValue" and body.get("SecretId") == "prod/db":
            status, answer = 200, {"ARN": "arn:aws:secretsmanager:us-east-1:000000000000:secret:prod/db", "Name": "prod/db",
                                   "SecretString": os.environ["SECRET_VALUE"], "VersionId": "v1"}
        else:
            status, answer = 400, {"__type": "ResourceNotFoundException",
                                   "message": "Secrets Manager can't find the specified secret."}
        data = json.dumps(answer).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/x-amz-json-1.1")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, *args):
        pass


server = HTTPServer(("127.0.0.1", 443), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(os.environ["CERT_FILE"], os.environ["KEY_FILE"])
server.socket = context.wrap_socket(server.socket, server_side=True)
open(os.environ["READY_FILE"], "w").close()
server.serve_forever()
