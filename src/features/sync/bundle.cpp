#include "features/sync/bundle.hpp"

#include <cstring>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/digest.hpp"
#include "core/platform/utf8.hpp"

namespace qm::sync {

std::string blob_sha256_hex(std::string_view bytes) { return digest::sha256_hex(bytes); }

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
