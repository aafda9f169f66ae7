#pragma once
// SHA-1 over bytes (Git's file checksums), SHA-256 and HMAC-SHA256 over bytes, SHA-256 over bytes fed in pieces and over a file read as a
// stream, and bytes as lower-case hexadecimal text.
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace qm::digest {

// The 20 raw bytes of the SHA-1 digest (the checksum Git's own files end with).
std::string sha1(std::string_view bytes);
// The 32 raw bytes of the SHA-256 digest.
std::string sha256(std::string_view bytes);
// The digest as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);
// The 32 raw bytes of HMAC-SHA256 (RFC 2104) keyed with `key`, whatever its length.
std::string hmac_sha256(std::string_view key, std::string_view message);
// Two lower-case hexadecimal digits per byte.
std::string lower_hex(std::string_view bytes);

// SHA-256 over bytes fed in pieces.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void update(std::string_view bytes);
    // 64 lower-case hex digits; ends the computation.
    std::string hex();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The SHA-256 of the file's bytes (links followed) as 64 lower-case hex digits, read in pieces so
// that a file of any size takes the same memory; the errno of a failed open or read (EISDIR for a
// folder).
std::expected<std::string, int> file_sha256(const std::filesystem::path& path);

}  // namespace qm::digest
