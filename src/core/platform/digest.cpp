/*
 * Computes SHA-1, SHA-256 and HMAC-SHA256 through OpenSSL's EVP interface and turns digests into
 * hexadecimal text. Whole-buffer SHA-256 and the HMAC share one helper that hashes a list of parts
 * with a context kept per thread, while the Sha256 class owns a context of its own so that bytes
 * can arrive over several calls. The file digest feeds that class block by block from a
 * descriptor. A failed one-shot digest throws, a failed set-up of the class aborts the process,
 * and the file digest answers an errno.
 */
#include "core/platform/digest.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cerrno>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <vector>

#include "core/platform/files.hpp"

namespace qm::digest {

namespace {

// SHA-256 fetched once: looking the algorithm up again for every digest costs more than the
// digest of a short text.
const EVP_MD* sha256_md() {
    static EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    // The fetched object is kept for the whole process; when the fetch gives null, OpenSSL's
    // built-in handle stands in.
    return md ? md : EVP_sha256();
}

// The digest of the parts one after the other, into `out` (32 bytes).
void sha256_of(std::initializer_list<std::string_view> parts, unsigned char* out) {
    // One context per thread is reused, which spares an allocation per digest and keeps threads
    // out of each other's state; the init below starts it afresh, also after a run that failed
    // midway.
    thread_local std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    unsigned int length = 0;
    bool ok = ctx && EVP_DigestInit_ex(ctx.get(), sha256_md(), nullptr) == 1;
    // Once a step fails, ok stays false and the remaining calls are skipped, so the single check
    // at the end covers them all.
    for (std::string_view part : parts) ok = ok && EVP_DigestUpdate(ctx.get(), part.data(), part.size()) == 1;
    ok = ok && EVP_DigestFinal_ex(ctx.get(), out, &length) == 1;
    if (!ok || length != 32) throw std::runtime_error("SHA-256 failed");
}

}  // namespace

std::string sha1(std::string_view bytes) {
    static EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA1", nullptr);
    const EVP_MD* md = fetched ? fetched : EVP_sha1();
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), out, &length, md, nullptr) != 1 || length != 20)
        throw std::runtime_error("SHA-1 failed");
    return std::string(reinterpret_cast<const char*>(out), length);
}

std::string sha256(std::string_view bytes) {
    unsigned char out[32];
    sha256_of({bytes}, out);
    return std::string(reinterpret_cast<const char*>(out), sizeof out);
}

std::string sha256_hex(std::string_view bytes) { return lower_hex(sha256(bytes)); }

std::string hmac_sha256(std::string_view key, std::string_view message) {
    // RFC 2104 over SHA-256 (block size 64): a longer key is hashed first, a shorter one padded.
    constexpr std::size_t kBlock = 64;
    unsigned char hashed_key[32];
    if (key.size() > kBlock) {
        sha256_of({key}, hashed_key);
        // From here key views hashed_key, so that array has to live outside this block, until the
        // pads are built.
        key = std::string_view(reinterpret_cast<const char*>(hashed_key), sizeof hashed_key);
    }
    char inner_pad[kBlock], outer_pad[kBlock];
    for (std::size_t i = 0; i < kBlock; ++i) {
        // A 3-byte key fills positions 0 to 2 and zero bytes the other 61, so from position 3 on
        // the pads hold plain 0x36 and 0x5c.
        const char k = i < key.size() ? key[i] : '\0';
        inner_pad[i] = static_cast<char>(k ^ 0x36);
        outer_pad[i] = static_cast<char>(k ^ 0x5c);
    }
    unsigned char inner[32], out[32];
    sha256_of({std::string_view(inner_pad, kBlock), message}, inner);
    sha256_of({std::string_view(outer_pad, kBlock), std::string_view(reinterpret_cast<const char*>(inner), sizeof inner)}, out);
    // Each pad is the key under a fixed XOR and would give it back, so both are wiped by a call
    // the compiler does not optimise away.
    OPENSSL_cleanse(inner_pad, kBlock);
    OPENSSL_cleanse(outer_pad, kBlock);
    return std::string(reinterpret_cast<const char*>(out), sizeof out);
}

std::string lower_hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // The unsigned type keeps b >> 4 within 0 to 15 for bytes from 0x80 up; 0x3a gives '3', then
    // 'a'.
    for (unsigned char b : bytes) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0xf]);
    }
    return out;
}

// Defined here so that the header needs no OpenSSL types.
struct Sha256::State {
    EVP_MD_CTX* ctx = nullptr;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
    state_->ctx = EVP_MD_CTX_new();
    if (!state_->ctx || EVP_DigestInit_ex(state_->ctx, sha256_md(), nullptr) != 1) std::abort();
}

Sha256::~Sha256() { EVP_MD_CTX_free(state_->ctx); }

void Sha256::update(std::string_view bytes) {
    if (!bytes.empty()) EVP_DigestUpdate(state_->ctx, bytes.data(), bytes.size());
}

// Finalising closes the context to further input, so call this once, after the last update().
std::string Sha256::hex() {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(state_->ctx, md, &len);
    return lower_hex(std::string_view(reinterpret_cast<const char*>(md), len));
}

std::expected<std::string, int> file_sha256(const std::filesystem::path& path) {
    auto opened = files::open_regular_file(path);
    if (!opened) return std::unexpected(opened.error());
    files::UniqueFd fd = std::move(*opened);
    (void)::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    Sha256 sha;
    // Large reads keep the system calls few beside the hashing; the buffer is all the memory a
    // file of any size takes.
    std::vector<char> buf(1 << 20);
    for (;;) {
        ssize_t n = ::read(fd.get(), buf.data(), buf.size());
        // A read interrupted by a signal took nothing from the file, so repeating it neither skips
        // nor doubles bytes in the digest.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(errno);
        if (n == 0) break;
        sha.update(std::string_view(buf.data(), static_cast<std::size_t>(n)));
    }
    return sha.hex();
}

}  // namespace qm::digest
