#pragma once
// A certificate authority made at test time, and server certificates it issues, for TLS test
// servers on 127.0.0.1 that clients reach under a host name of the test's choosing.
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qm::test {

struct X509Deleter {
    void operator()(X509* c) const { X509_free(c); }
};
struct KeyDeleter {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};

// A certificate and its key (httplib::SSLServer takes both).
struct ServerCert {
    std::unique_ptr<X509, X509Deleter> cert;
    std::unique_ptr<EVP_PKEY, KeyDeleter> key;
};

class TestCa {
public:
    // A new P-256 authority, valid from an hour ago for a day.
    TestCa();

    // A server certificate for these names (each "DNS:" unless it is an IPv4 address), signed
    // by this authority.
    ServerCert issue(const std::vector<std::string>& names) const;
    // The authority's certificate as PEM, written to `path`.
    void write_pem(const std::filesystem::path& path) const;

private:
    std::unique_ptr<EVP_PKEY, KeyDeleter> key_;
    std::unique_ptr<X509, X509Deleter> cert_;
};

// A server certificate and its key as PEM files, for a server that reads them (a registry, a
// script).
void write_pem_files(const ServerCert& server, const std::filesystem::path& cert, const std::filesystem::path& key);

}  // namespace qm::test
