#pragma once
// What the add-on benchmarks that sign with the tests' signer share: files of the checkout, and
// files they write for their runs.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace bench {

// A file of the checkout, by its path from the top.
inline std::string source_file(const std::string& rel) { return std::string(QM_SOURCE_DIR) + "/" + rel; }

inline void write_text(const std::filesystem::path& p, const std::string& text) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// Runs `cases` in a fresh temporary folder named after `prefix`, removed afterwards: 0, or 1
// with the failure printed.
inline int run_in_temp_folder(const std::string& prefix, const std::function<void(const std::filesystem::path&)>& cases) {
    std::string name = "/tmp/" + prefix + "-XXXXXX";
    if (!::mkdtemp(name.data())) return std::perror("mkdtemp"), 1;
    const std::filesystem::path dir = name;
    int status = 0;
    try {
        cases(dir);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "benchmark failed: %s\n", e.what());
        status = 1;
    }
    std::filesystem::remove_all(dir);
    return status;
}

// Python's side of a signed catalog's check (json, hashlib, cryptography): `verify(raw)` reads
// the document, writes its payload's canonical text, compares its SHA-256 and checks the
// Ed25519 signature. Scripts start with it and time calls of it.
inline constexpr const char* kPythonCatalogVerify = R"PY(
import base64, glob, hashlib, json, sys, time
from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PublicKey
def canon(v):
    return json.dumps(v, sort_keys=True, separators=(",", ":"), ensure_ascii=False).encode()
def verify(raw):
    doc = json.loads(raw)
    text = canon(doc["data"])
    assert hashlib.sha256(text).hexdigest() == doc["signature"]["payload_sha256"]
    key = Ed25519PublicKey.from_public_bytes(base64.b64decode(doc["signature"]["public_key"]))
    key.verify(base64.b64decode(doc["signature"]["signature"]), text)
)PY";

}  // namespace bench
