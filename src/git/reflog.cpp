/*
 * Copies the newest part of a repository's HEAD reflog into plain records. The repository is
 * opened, the log is read, and entries up to a cap are turned into strings and numbers that
 * outlive the libgit2 handles. A repository that does not open raises an error, while a log that
 * does not read gives an empty list.
 */
#include "git/reflog.hpp"

#include <algorithm>

#include "core/error/app_error.hpp"
#include "core/platform/log.hpp"
#include "git/libgit2.hpp"

namespace qm::git {
namespace {

using Reflog = Handle<git_reflog, &git_reflog_free>;

}  // namespace

std::vector<ReflogEntry> read_head_reflog(const std::string& path, std::uint64_t limit) {
    Repository repo;
    try {
        repo = open_repo(path);
    } catch (const AppError& e) {
        throw AppError::other("could not open repo: " + e.text());
    }
    Reflog reflog;
    if (int rc = git_reflog_read(out(reflog), repo.get(), "HEAD"); rc < 0) {
        log::logger("quillmoor_lib::git").debug("reflog read for {} returned: {}", path, last_error_message(rc));
        git_error_clear();
        return {};
    }
    // A limit of 0 gives 1000 and one of 9000 gives 5000. With 120 entries in the log both come
    // down to 120 on the next line, so the loop does not ask past the end.
    const std::uint64_t cap = limit == 0 ? kReflogDefaultLimit : std::min(limit, kReflogReadCap);
    const std::uint64_t count = std::min<std::uint64_t>(cap, git_reflog_entrycount(reflog.get()));
    std::vector<ReflogEntry> entries;
    entries.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        // Index 0 is the newest entry.
        const git_reflog_entry* e = git_reflog_entry_byindex(reflog.get(), static_cast<size_t>(i));
        if (!e) break;
        ReflogEntry entry;
        entry.index = i;
        entry.old_oid = oid_hex(git_reflog_entry_id_old(e));
        entry.new_oid = oid_hex(git_reflog_entry_id_new(e));
        entry.short_new_oid = entry.new_oid.substr(0, 7);
        entry.message = text_or_empty(git_reflog_entry_message(e));
        if (const git_signature* who = git_reflog_entry_committer(e)) {
            entry.committer_name = text_or_empty(who->name);
            entry.committer_email = text_or_empty(who->email);
            entry.timestamp = static_cast<std::int64_t>(who->when.time);
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace qm::git
