/*
 * Makes X.509 certificates in memory with OpenSSL: a self-signed root, and server certificates
 * signed with its key. Both kinds start in new_cert, then get their issuer and extensions, and are
 * signed last because the signature covers everything set before it. The PEM writers copy the
 * results to disk for programs that read files.
 */
#include "test_ca.hpp"

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <stdexcept>

namespace qm::test {
namespace {

// OpenSSL parses the value in its configuration syntax. The context hands it both certificates,
// from which it works out key identifiers, so the subject's public key must be set before this
// runs. X509_add_ext stores a copy, which is why the extension is freed here.
void add_extension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (!ext) throw std::runtime_error("bad certificate extension " + value);
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

std::unique_ptr<X509, X509Deleter> new_cert(EVP_PKEY* key, const std::string& common_name, long serial) {
    std::unique_ptr<X509, X509Deleter> cert(X509_new());
    // The version field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(cert.get()), "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1, 0);
    return cert;
}

bool is_ipv4(const std::string& name) {
    return !name.empty() && name.find_first_not_of("0123456789.") == std::string::npos;
}

}  // namespace

TestCa::TestCa() : key_(EVP_EC_gen("P-256")) {
    if (!key_) throw std::runtime_error("no key for the test authority");
    cert_ = new_cert(key_.get(), "Quillmoor Test Authority", 1);
    X509_set_issuer_name(cert_.get(), X509_get_subject_name(cert_.get()));
    add_extension(cert_.get(), cert_.get(), NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert_.get(), cert_.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    // issue asks for "keyid:always", which is read from this identifier, so signing server
    // certificates depends on it.
    add_extension(cert_.get(), cert_.get(), NID_subject_key_identifier, "hash");
    if (!X509_sign(cert_.get(), key_.get(), EVP_sha256())) throw std::runtime_error("cannot sign the test authority");
}

ServerCert TestCa::issue(const std::vector<std::string>& names) const {
    ServerCert out;
    out.key.reset(EVP_EC_gen("P-256"));
    // The counter is shared by every TestCa in the process. The first certificate issued gets 101,
    // clear of the authority's own 1.
    static long serial = 100;
    out.cert = new_cert(out.key.get(), names.empty() ? "server" : names.front(), ++serial);
    X509_set_issuer_name(out.cert.get(), X509_get_subject_name(cert_.get()));
    std::string san;
    for (const auto& n : names) san += (san.empty() ? "" : ",") + std::string(is_ipv4(n) ? "IP:" : "DNS:") + n;
    add_extension(out.cert.get(), cert_.get(), NID_basic_constraints, "critical,CA:FALSE");
    add_extension(out.cert.get(), cert_.get(), NID_ext_key_usage, "serverAuth");
    add_extension(out.cert.get(), cert_.get(), NID_authority_key_identifier, "keyid:always");
    // With no names the extension is left out, and the common name is "server".
    if (!san.empty()) add_extension(out.cert.get(), cert_.get(), NID_subject_alt_name, san);
    if (!X509_sign(out.cert.get(), key_.get(), EVP_sha256())) throw std::runtime_error("cannot sign a test certificate");
    return out;
}

void TestCa::write_pem(const std::filesystem::path& path) const {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) throw std::runtime_error("cannot write " + path.string());
    PEM_write_X509(f, cert_.get());
    std::fclose(f);
}

void write_pem_files(const ServerCert& server, const std::filesystem::path& cert, const std::filesystem::path& key) {
    FILE* f = std::fopen(cert.c_str(), "w");
    if (!f) throw std::runtime_error("cannot write " + cert.string());
    PEM_write_X509(f, server.cert.get());
    std::fclose(f);
    f = std::fopen(key.c_str(), "w");
    if (!f) throw std::runtime_error("cannot write " + key.string());
    // No cipher and no passphrase are given, so the key is written unencrypted and a server can
    // load it without a prompt.
    PEM_write_PrivateKey(f, server.key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
}

}  // namespace qm::test
