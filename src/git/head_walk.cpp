#include "git/head_walk.hpp"

#include "core/error/app_error.hpp"
#include "git/libgit2.hpp"

namespace qm::git {
namespace {

// A walk that keeps failing is a damaged history, not one bad entry: give up after this many
// failures in a row rather than spin.
constexpr int kMaxFailuresInARow = 1000;

bool header_has_signature(git_commit* commit) {
    for (const char* field : {"gpgsig", "gpgsig-sha256"}) {
        Buf value;
        if (git_commit_header_field(value.get(), commit, field) == 0) return true;
    }
    return false;
}

}  // namespace

bool walk_head_history(const std::string& path, const HeadWalkOptions& options,
                       const std::function<WalkControl(const WalkedCommit&)>& visit) {
    Repository repo;
    try {
        repo = open_repo(path);
    } catch (const AppError&) {
        return false;
    }
    Revwalk walk;
    if (git_revwalk_new(out(walk), repo.get()) != 0) return false;
    if (options.time_sorted && git_revwalk_sorting(walk.get(), GIT_SORT_TIME) != 0) return false;
    if (git_revwalk_push_head(walk.get()) != 0) return false;

    std::uint32_t steps = 0;
    int failures = 0;
    git_oid id;
    for (;;) {
        if (options.max_steps && steps >= *options.max_steps) break;
        ++steps;
        int rc = git_revwalk_next(&id, walk.get());
        if (rc == GIT_ITEROVER) break;
        if (rc < 0) {
            if (++failures >= kMaxFailuresInARow) break;
            continue;
        }
        failures = 0;
        Commit commit;
        if (git_commit_lookup(out(commit), repo.get(), &id) != 0) continue;
        WalkedCommit c;
        c.oid = oid_hex(&id);
        c.time = static_cast<std::int64_t>(git_commit_time(commit.get()));
        if (const git_signature* author = git_commit_author(commit.get())) {
            c.author_name = utf8_text(author->name);
            c.author_email = utf8_text(author->email);
        }
        c.summary = text_or_empty(git_commit_summary(commit.get()));
        git_commit* raw = commit.get();
        c.has_signature_header = [raw] { return header_has_signature(raw); };
        if (visit(c) == WalkControl::stop) break;
    }
    return true;
}

}  // namespace qm::git
