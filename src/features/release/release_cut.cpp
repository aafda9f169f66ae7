#include "features/release/release_cut.hpp"

#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "core/records/store.hpp"
#include "features/autocommit/policy.hpp"
#include "features/forge/release_create.hpp"
#include "features/security/gate/push_path.hpp"
#include "git/index_lock.hpp"
#include "git/runner.hpp"

namespace qm::release {
namespace fs = std::filesystem;

namespace {

constexpr const char* kNotCommitted =
    "The changelog entry could not be committed, so no tag was made. Commit it by hand, then make the tag again.";
constexpr const char* kReleaseFailed =
    "The tag is on the Git host, but the release could not be made there. Make it by hand on the Git host.";

constexpr const char* kChangelogNotAFile =
    "CHANGELOG.md is a symbolic link or a special file, so the release cut neither read nor wrote it and made no tag. "
    "Put the changelog itself there, or turn off the changelog on tags.";

// The changelog's text (empty when there is none), read without following a link: a committed
// link could otherwise bring any file's text into the repository and onto the remote.
std::string read_changelog(const fs::path& path, mode_t& mode) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) return {};
        if (errno == ELOOP) throw AppError::invalid(kChangelogNotAFile);
        throw AppError::io_errno(errno);
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw AppError::io_errno(errno);
    if (S_ISDIR(st.st_mode)) throw AppError::io_errno(EISDIR);
    if (!S_ISREG(st.st_mode)) throw AppError::invalid(kChangelogNotAFile);
    mode = st.st_mode & 07777;
    std::string text;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw AppError::io_errno(errno);
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

// Writes the entry above the old text in one step: a reader never sees half a file, and a failed
// write leaves the old file as it was. The file keeps its permissions. The new file replaces the
// name itself (a rename), so it is never written through a link either.
std::string prepend_changelog(const fs::path& path, const std::string& entry) {
    mode_t mode = 0644;
    const std::string old = read_changelog(path, mode);
    records::atomic_replace(path, entry + old, mode);
    return utf8::lossy(path.string());
}

bool ok(const git::GitOutput& run) { return run.exit_code == 0; }

}  // namespace

std::string release_tag(std::string_view version) {
    if (version.starts_with('v')) return std::string(version);
    return "v" + std::string(version);
}

std::string release_message(const std::optional<std::string>& notes, std::string_view tag) {
    if (notes && !utf8::trim_white_space(*notes).empty()) return *notes;
    return fmt::format("Release {}", tag);
}

std::string changelog_entry(std::string_view tag, std::string_view utc_date, std::string_view message) {
    return fmt::format("## {} - {}\n\n{}\n\n", tag, utc_date, message);
}

autocommit::ReleaseCutResult cut_release(const autocommit::CutReleaseReq& req, const ReleaseCutContext& context) {
    const autocommit::AutoCommitPolicy policy = autocommit::load_autocommit_policy(req.repo).policy;
    autocommit::ReleaseCutResult result;
    result.repo = req.repo;
    result.tag = release_tag(req.version);
    const std::string message = release_message(req.notes, result.tag);

    if (policy.auto_changelog_on_tag) {
        const fs::path path = fs::path(req.repo) / "CHANGELOG.md";
        const std::string shown = prepend_changelog(path, changelog_entry(result.tag, context.utc_date, message));
        if (!ok(git::run_git_on_index(req.repo, {"add", "--", "CHANGELOG.md"}))) throw AppError::other(kNotCommitted);
        if (!ok(git::run_git_on_index(req.repo, {"commit", "-m", fmt::format("Changelog for {}", result.tag), "--",
                                                 "CHANGELOG.md"})))
            throw AppError::other(kNotCommitted);
        result.changelog_path = shown;
    }

    // The tag always begins with "v", so Git never reads it as an option.
    if (!ok(git::run_git(req.repo, {"tag", "-a", result.tag, "-m", message})))
        throw AppError::other(fmt::format("Git did not make the tag {}. A tag with that name may already exist.", result.tag));

    if (req.push) {
        // The gate judges exactly this tag update before anything reaches the remote.
        git::GitOutput pushed = security::gated_push(req.repo, {"push", "origin", fmt::format("refs/tags/{}", result.tag)});
        result.pushed = ok(pushed);
        if (result.pushed && policy.auto_release_on_tag) {
            forge::ReleaseCreateThenUploadReq r;
            r.repo_path = req.repo;
            r.tag = result.tag;
            r.name = result.tag;
            r.body = message;
            try {
                auto made = forge::create_release_then_upload(r);
                if (!made.html_url.empty()) result.release_url = made.html_url;
            } catch (const std::exception& e) {
                spdlog::warn("auto-release for {} {} failed: {}", req.repo, result.tag, e.what());
                result.release_error = kReleaseFailed;
            }
        }
    }

    if (context.emit) {
        // Keys in ascending order: "pushed", "repo", "tag".
        const nlohmann::json payload = {{"pushed", result.pushed}, {"repo", result.repo}, {"tag", result.tag}};
        try {
            context.emit(kReleaseCutEvent, payload);
        } catch (const std::exception&) {
        }
    }
    return result;
}

}  // namespace qm::release
