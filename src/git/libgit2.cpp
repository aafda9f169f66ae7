#include "git/libgit2.hpp"

#include <mutex>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/log.hpp"
#include "core/platform/utf8.hpp"

namespace qm::git {

void ensure_libgit2() {
    static std::once_flag once;
    std::call_once(once, [] {
        git_libgit2_init();
        // Handles of one repository are used from several pool threads over a process's life;
        // a build without thread support would corrupt libgit2's caches.
        if ((git_libgit2_features() & GIT_FEATURE_THREADS) == 0)
            log::logger("quillmoor_lib::git").error("libgit2 was built without thread support");
    });
}

std::string last_error_message(int code) {
    const git_error* e = git_error_last();
    if (e && e->message && e->message[0] != '\0') return utf8::lossy(e->message);
    return fmt::format("libgit2 error {}", code);
}

void throw_git(int code) { throw AppError::git(last_error_message(code)); }

Repository open_repo(const std::string& path) {
    ensure_libgit2();
    Repository repo;
    int rc = git_repository_open_ext(out(repo), path.c_str(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr);
    if (rc == GIT_ENOTFOUND) throw AppError::repo_not_found(path);
    check(rc);
    return repo;
}

std::string oid_hex(const git_oid* oid) {
    char buf[GIT_OID_HEXSZ + 1];
    git_oid_tostr(buf, sizeof buf, oid);
    return std::string(buf);
}

std::string short_oid(std::string_view oid) { return std::string(oid.substr(0, 8)); }

std::optional<std::string> utf8_text(const char* bytes) {
    if (!bytes) return std::nullopt;
    std::string_view view(bytes);
    if (!utf8::is_valid(view)) return std::nullopt;
    return std::string(view);
}

std::string text_or_empty(const char* bytes) { return utf8_text(bytes).value_or(std::string()); }

std::string lossy_text(const char* bytes) { return bytes ? utf8::lossy(bytes) : std::string(); }

CommitInfo commit_info(const git_commit* commit) {
    // git_commit_summary caches the summary in the commit object, hence the non-const pointer.
    auto* c = const_cast<git_commit*>(commit);
    CommitInfo info;
    info.oid = oid_hex(git_commit_id(c));
    info.short_oid = short_oid(info.oid);
    info.summary = text_or_empty(git_commit_summary(c));
    if (const git_signature* author = git_commit_author(c)) {
        info.author_name = text_or_empty(author->name);
        info.author_email = text_or_empty(author->email);
    }
    info.timestamp = static_cast<std::int64_t>(git_commit_time(c));
    unsigned n = git_commit_parentcount(c);
    info.parents.reserve(n);
    for (unsigned i = 0; i < n; ++i) {
        if (const git_oid* parent = git_commit_parent_id(c, i)) info.parents.push_back(oid_hex(parent));
    }
    return info;
}

}  // namespace qm::git
