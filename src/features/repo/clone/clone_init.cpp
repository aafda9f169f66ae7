#include "features/repo/clone/clone_init.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include <fmt/format.h>

#include "core/call/repo_path.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "git/runner.hpp"

namespace qm::repo {
namespace {
namespace fs = std::filesystem;

std::string trimmed(std::string_view text) { return std::string(utf8::trim_white_space(text)); }

// A trimmed optional text; blank counts as none.
std::optional<std::string> trimmed_opt(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string t = trimmed(*text);
    if (t.empty()) return std::nullopt;
    return t;
}

// Git reads a leading "-" as an option; no address, folder or branch a user means starts so.
void refuse_dash(const std::string& value, std::string_view what) {
    if (value.starts_with('-')) throw AppError::other(fmt::format("The {} cannot start with a dash.", what));
}

std::string home_folder() {
    if (const char* home = std::getenv("HOME"); home && *home) return utf8::lossy(home);
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
    struct passwd pw {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
        *found->pw_dir)
        return utf8::lossy(found->pw_dir);
    return ".";
}

std::string exit_text(const std::optional<std::int32_t>& code) {
    return code ? fmt::format("Some({})", *code) : std::string("None");
}

// The destination as the new repository's path: absolute with every link resolved, or as
// given when that fails.
std::string result_path(const std::string& destination) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(destination.c_str(), nullptr), &std::free);
    std::string path = real ? utf8::lossy(real.get()) : utf8::lossy(destination);
    if (path.starts_with("\\\\?\\")) path.erase(0, 4);
    return path;
}

bool exists_following_links(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// A path's parent as it names it ("a/b/" has the parent "a"); empty for a bare name or "/".
fs::path parent_of(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return fs::path(p).parent_path();
}

// The "user:password@" part of an address's authority; empty when it has none.
std::string user_info_of(std::string_view url) {
    auto scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos) return {};
    std::string_view authority = url.substr(scheme_end + 3);
    authority = authority.substr(0, authority.find('/'));
    auto at = authority.rfind('@');
    if (at == std::string_view::npos) return {};
    return std::string(authority.substr(0, at + 1));
}

// Git quotes some addresses without their scheme ("unable to look up user:pw@host"), where no
// URL-shaped cleaning finds them; the address's own user information is removed wherever it
// appears.
std::string without_user_info(std::string text, const std::string& url) {
    const std::string info = user_info_of(url);
    if (info.empty()) return text;
    for (auto at = text.find(info); at != std::string::npos; at = text.find(info, at)) text.erase(at, info.size());
    return text;
}

// A relative destination is taken from the home folder, once: the folders prepared, git's
// destination and the answered path all use the one absolute spelling every repository path gets.
std::string new_repo_destination(const std::string& destination) {
    fs::path p(destination);
    if (p.is_relative()) p = fs::path(home_folder()) / p;
    return call::canonical_repo_path(p.string());
}

git::GitOutput run_or_fail(const std::string& cwd, const std::vector<std::string>& args, std::string_view what) {
    try {
        return git::run_git(cwd, args);
    } catch (const AppError& e) {
        // The file a refusal names stays named: it is the user's to remove.
        AppError failed = AppError::other(fmt::format("{} failed: {}", what, e.text()));
        for (const std::string& part : e.kept()) failed.keep(part);
        throw failed;
    }
}

}  // namespace

std::string clone_repository(const CloneRequest& request) {
    const std::string url = trimmed(request.url);
    std::string destination = trimmed(request.destination);
    const std::optional<std::string> branch = trimmed_opt(request.branch);
    if (url.empty()) throw AppError::other("Clone URL is required");
    if (destination.empty()) throw AppError::other("Destination path is required");
    refuse_dash(url, "clone address");
    refuse_dash(destination, "destination");
    if (branch) refuse_dash(*branch, "branch");

    destination = new_repo_destination(destination);

    const fs::path parent = parent_of(destination);
    if (!parent.empty() && !exists_following_links(parent)) {
        std::error_code ec;
        fs::create_directories(parent, ec);
        if (ec)
            throw AppError::other(fmt::format("Failed to create destination parent: {}", os_error_text(ec.value())));
    }

    std::vector<std::string> args{"clone"};
    if (request.shallow) args.insert(args.end(), {"--depth", "1"});
    if (branch) args.insert(args.end(), {"--branch", *branch});
    args.insert(args.end(), {"--", url, destination});
    git::GitOutput run = run_or_fail(home_folder(), args, "git clone");
    if (run.exit_code != 0) {
        std::string why = trimmed(run.stderr);
        if (why.empty()) why = strip_url_credentials(trimmed(run.stdout));
        throw AppError::other(
            fmt::format("git clone failed (exit {}): {}", exit_text(run.exit_code), without_user_info(why, url)));
    }
    return result_path(destination);
}

std::string init_repository(const InitRequest& request) {
    std::string destination = trimmed(request.destination);
    const std::string branch = trimmed_opt(request.initial_branch).value_or("main");
    if (destination.empty()) throw AppError::other("Destination path is required");
    refuse_dash(destination, "destination");
    refuse_dash(branch, "initial branch");
    destination = new_repo_destination(destination);

    std::error_code ec;
    if (const fs::path parent = parent_of(destination); !parent.empty()) {
        fs::create_directories(parent, ec);
        if (ec) throw AppError::other(fmt::format("Could not create parent directory: {}", os_error_text(ec.value())));
    }
    fs::create_directories(destination, ec);
    if (ec) throw AppError::other(fmt::format("Could not create destination directory: {}", os_error_text(ec.value())));
    if (exists_following_links(fs::path(destination) / ".git"))
        throw AppError::other(fmt::format("{} already contains a Git repository", destination));

    git::GitOutput run = run_or_fail(".", {"init", "-b", branch, "--", destination}, "git init");
    if (run.exit_code != 0) {
        std::string why = trimmed(run.stderr);
        if (why.empty()) why = trimmed(run.stdout);
        throw AppError::other(fmt::format("git init failed (exit {}): {}", exit_text(run.exit_code), why));
    }
    return result_path(destination);
}

}  // namespace qm::repo
