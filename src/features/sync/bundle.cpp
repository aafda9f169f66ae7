#include "features/sync/bundle.hpp"

#include <openssl/evp.h>

#include <cstring>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"

namespace qm::sync {

std::string blob_sha256_hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1 || length != 32)
        throw AppError::other("sha256: digest failed");
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(64);
    for (unsigned int i = 0; i < length; ++i) {
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 0x0F];
    }
    return out;
}

std::string child_exit_text(const process::Output& out) {
    if (out.exit_code) return fmt::format("exit status: {}", *out.exit_code);
    if (out.signal) {
        const char* abbrev = ::sigabbrev_np(*out.signal);
        std::string text =
            abbrev ? fmt::format("signal: {} (SIG{})", *out.signal, abbrev) : fmt::format("signal: {}", *out.signal);
        if (out.core_dumped) text += " (core dumped)";
        return text;
    }
    return "exit status: unknown";
}

std::string git_bundle_all_bytes(std::string_view repo_path) {
    process::Command cmd;
    cmd.program = "git";
    cmd.args = {"bundle", "create", "-", "--all"};
    cmd.cwd = std::filesystem::path(repo_path);
    auto run = process::run(cmd);
    if (!run) throw AppError::other(fmt::format("spawn git bundle: {}", os_error_text(run.error().code)));
    if (!run->success()) {
        std::string err = utf8::lossy(run->err);
        throw AppError::other(
            fmt::format("git bundle create -- failed ({}): {}", child_exit_text(*run), utf8::trim_white_space(err)));
    }
    return std::move(run->out);
}

}  // namespace qm::sync
