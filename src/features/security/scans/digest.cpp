/*
 * Computes SHA-256 through OpenSSL, either from pieces passed to update or from a file that
 * file_sha256 reads in chunks and feeds to the same class. Updates come first and hex ends the
 * computation.
 */
#include "features/security/scans/digest.hpp"

#include <cerrno>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <openssl/evp.h>

#include "core/platform/digest.hpp"
#include "core/platform/files.hpp"

namespace qm::security {

struct Sha256::State {
    EVP_MD_CTX* ctx = nullptr;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
    state_->ctx = EVP_MD_CTX_new();
    if (!state_->ctx || EVP_DigestInit_ex(state_->ctx, EVP_sha256(), nullptr) != 1) std::abort();
}

// The context is a raw pointer inside State, so it has to be freed here, before state_ releases
// the State itself.
Sha256::~Sha256() { EVP_MD_CTX_free(state_->ctx); }

void Sha256::update(std::string_view bytes) {
    if (!bytes.empty()) EVP_DigestUpdate(state_->ctx, bytes.data(), bytes.size());
}

std::string Sha256::hex() {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(state_->ctx, md, &len);
    return digest::lower_hex(std::string_view(reinterpret_cast<const char*>(md), len));
}

std::expected<std::string, int> file_sha256(const std::filesystem::path& path) {
    files::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return std::unexpected(errno);
    Sha256 sha;
    std::vector<char> buf(65536);
    for (;;) {
        ssize_t n = ::read(fd.get(), buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        // The errno is copied into the result before fd closes, so closing cannot change the
        // reported error.
        if (n < 0) return std::unexpected(errno);
        if (n == 0) break;
        sha.update(std::string_view(buf.data(), static_cast<std::size_t>(n)));
    }
    return sha.hex();
}

}  // namespace qm::security
