#pragma once
// SHA-256 and HMAC-SHA256 over bytes, and bytes as lower-case hexadecimal text.
#include <string>
#include <string_view>

namespace qm::digest {

// The 32 raw bytes of the SHA-256 digest.
std::string sha256(std::string_view bytes);
// The digest as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);
// The 32 raw bytes of HMAC-SHA256 (RFC 2104) keyed with `key`, whatever its length.
std::string hmac_sha256(std::string_view key, std::string_view message);
// Two lower-case hexadecimal digits per byte.
std::string lower_hex(std::string_view bytes);

// SHA-256 over bytes given piece by piece (a file read in chunks, say).
class Sha256Stream {
public:
    Sha256Stream();
    ~Sha256Stream();
    Sha256Stream(const Sha256Stream&) = delete;
    Sha256Stream& operator=(const Sha256Stream&) = delete;

    void update(std::string_view bytes);
    // The digest of everything given, as 64 lower-case hexadecimal digits; the stream is done.
    std::string finish_hex();

private:
    void* context_;
};

}  // namespace qm::digest
