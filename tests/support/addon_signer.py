#!/usr/bin/env python3
"""An independent signer for add-on tests: canonical JSON written here from the rules (sorted
keys by UTF-8 bytes, no white space, shortest floats), SHA-256 from hashlib and Ed25519 from
python3-cryptography. One input a line on stdin, one output a line on stdout.

  canonical                      -> canonical text (as JSON string) TAB sha256
  catalog KEY_ID SEED_FILE       -> signed catalog document of each payload
  rotation KEY_ID SEED_FILE LABEL -> signed rotation document of each payload (label + NUL signed)
  package KEY_ID SEED_FILE LABEL -> unpadded base64url signature over label + NUL + canonical payload
  public SEED_FILE               -> padded base64 public key
  trust LABEL                    -> trust identity of each {key id: seed file} object
"""
import base64
import decimal
import hashlib
import json
import sys

from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey
from cryptography.hazmat.primitives import serialization


def canon_string(s):
    out = bytearray(b'"')
    for b in s.encode("utf-8"):
        if b == 0x22:
            out += b'\\"'
        elif b == 0x5C:
            out += b"\\\\"
        elif b in (0x08, 0x09, 0x0A, 0x0C, 0x0D):
            out += b"\\" + {0x08: b"b", 0x09: b"t", 0x0A: b"n", 0x0C: b"f", 0x0D: b"r"}[b]
        elif b < 0x20:
            out += b"\\u%04x" % b
        else:
            out.append(b)
    out += b'"'
    return bytes(out)


def canon_float(x):
    sign = "-" if str(x).startswith("-") else ""
    if x == 0:
        return (sign + "0.0").encode()
    t = decimal.Decimal(repr(abs(x))).as_tuple()
    digits = "".join(map(str, t.digits)).rstrip("0") or "0"
    e = len(t.digits) - 1 + t.exponent
    if -5 <= e <= 15:
        if e >= 0:
            whole = (digits + "0" * (e + 1))[: e + 1]
            frac = digits[e + 1:] or "0"
            return (sign + whole + "." + frac).encode()
        return (sign + "0." + "0" * (-e - 1) + digits).encode()
    mant = digits[0] + ("." + digits[1:] if len(digits) > 1 else "")
    return (sign + mant + "e" + ("+" if e >= 0 else "-") + str(abs(e))).encode()


def canon(v):
    if v is None:
        return b"null"
    if v is True:
        return b"true"
    if v is False:
        return b"false"
    if isinstance(v, int):
        return str(v).encode()
    if isinstance(v, float):
        return canon_float(v)
    if isinstance(v, str):
        return canon_string(v)
    if isinstance(v, list):
        return b"[" + b",".join(canon(x) for x in v) + b"]"
    items = sorted(v.items(), key=lambda kv: kv[0].encode("utf-8"))
    return b"{" + b",".join(canon_string(k) + b":" + canon(x) for k, x in items) + b"}"


def key(seed_file):
    with open(seed_file) as f:
        return Ed25519PrivateKey.from_private_bytes(bytes.fromhex(f.read().strip()))


def public_b64(k):
    raw = k.public_key().public_bytes(serialization.Encoding.Raw, serialization.PublicFormat.Raw)
    return base64.b64encode(raw).decode()


def envelope(payload, key_id, k, label):
    text = canon(payload)
    sig = k.sign(label + text)
    return json.dumps({"data": payload, "signature": {
        "algorithm": "Ed25519", "key_id": key_id, "payload_sha256": hashlib.sha256(text).hexdigest(),
        "public_key": public_b64(k), "signature": base64.b64encode(sig).decode()}}, ensure_ascii=False)


def main():
    cmd = sys.argv[1]
    if cmd == "public":
        print(public_b64(key(sys.argv[2])))
        return
    for line in sys.stdin.buffer.read().split(b"\n"):
        if not line:
            continue
        value = json.loads(line.decode("utf-8"))
        if cmd == "canonical":
            text = canon(value)
            out = json.dumps(text.decode("utf-8"), ensure_ascii=False) + "\t" + hashlib.sha256(text).hexdigest()
        elif cmd == "catalog":
            out = envelope(value, sys.argv[2], key(sys.argv[3]), b"")
        elif cmd == "rotation":
            out = envelope(value, sys.argv[2], key(sys.argv[3]), sys.argv[4].encode() + b"\0")
        elif cmd == "trust":
            data = sys.argv[2].encode() + b"\0"
            for key_id in sorted(value, key=lambda k: k.encode()):
                text = public_b64(key(value[key_id])).encode()
                data += len(key_id.encode()).to_bytes(8, "big") + key_id.encode() + len(text).to_bytes(8, "big") + text
            out = hashlib.sha256(data).hexdigest()
        elif cmd == "package":
            sig = key(sys.argv[3]).sign(sys.argv[4].encode() + b"\0" + canon(value))
            out = base64.urlsafe_b64encode(sig).decode().rstrip("=")
        else:
            raise SystemExit("unknown command " + cmd)
        sys.stdout.buffer.write(out.encode("utf-8") + b"\n")


main()
