#include "features/sync/bundle.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/digest.hpp"
#include "core/platform/child_locale.hpp"
#include "core/platform/utf8.hpp"
#include "git/runner.hpp"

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

namespace {

// `git bundle create TARGET --all` in the repository; what git wrote to its output when it
// succeeded, else AppError Other with git's own words. Its output is the bundle's bytes, which the
// runner would decode as text, so the child is its own; what it would wait on for ever (a FIFO
// among the references) is refused first in the runner's words.
std::string run_git_bundle_all(std::string_view repo_path, std::string target) {
    process::Command cmd;
    cmd.program = "git";
    cmd.args = {"bundle", "create", std::move(target), "--all"};
    git::refuse_waiting_run(std::string(repo_path), cmd.args);
    cmd.env = process::english_messages_env();  // git's words go into the error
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

}  // namespace

std::string git_bundle_all_bytes(std::string_view repo_path) { return run_git_bundle_all(repo_path, "-"); }

BundleFile file_digest(const std::filesystem::path& file) {
    auto hex = digest::file_sha256(file);
    if (!hex) throw AppError::io_errno(hex.error());
    std::error_code ec;
    const std::uintmax_t bytes = std::filesystem::file_size(file, ec);
    if (ec) throw AppError::io_errno(ec.value());
    return BundleFile{static_cast<std::uint64_t>(bytes), std::move(*hex)};
}

BundleFile git_bundle_all_to_file(std::string_view repo_path, const std::filesystem::path& file) {
    // Absolute, so that git (run in the repository) writes where the caller meant, and a name can
    // never be read as an option.
    const std::filesystem::path target = std::filesystem::absolute(file);
    // Where no file can be made (the folder is missing, or is a file), the write fails as any
    // write there would, before git runs.
    struct stat st {};
    if (::stat(target.parent_path().c_str(), &st) != 0) throw AppError::io_errno(errno);
    if (!S_ISDIR(st.st_mode)) throw AppError::io_errno(ENOTDIR);
    (void)run_git_bundle_all(repo_path, target.string());
    return file_digest(target);
}

}  // namespace qm::sync
