#pragma once
// The reads of history that the workbench's views make: the commits from HEAD in the library's
// default order (newest first), the range a rebase onto a base would replay (oldest first by
// commit time), HEAD's file count, and a repository's Git folder. Each opens the repository
// itself and blocks; none changes anything.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qm::git {

struct SampledCommit {
    std::string oid;  // 40 lower-case hex digits
    std::string summary;  // the first paragraph; "" when it is not text
    std::optional<std::string> author_name;  // none when it is not valid UTF-8
    std::int64_t author_time = 0;
    std::vector<std::string> parents;
};

// Calls `step` for each step of a walk from HEAD in the library's default order, with the commit
// or, for a step that failed or a commit that cannot be read, nothing; stops when `step` answers
// false or the walk ends. An unborn HEAD walks nothing. Throws RepoNotFound (opening), Git (the
// walker cannot be made).
void walk_from_head(const std::string& path, const std::function<bool(const std::optional<SampledCommit>&)>& step);

struct RebaseRange {
    std::string base;  // the id `base` resolved to (a tag object's own id for an annotated tag)
    std::vector<SampledCommit> commits;  // oldest first
};

// The commits reachable from HEAD and not from `base`, oldest first as `git rebase -i` lists them
// (every parent before its children, commit time deciding among the rest), at most
// `limit` lookups (so the oldest of a longer range). A base that is no commit hides nothing.
// Throws Invalid "cannot resolve base '{}': {}", "no HEAD: {}", "HEAD has no target"; RepoNotFound,
// Git as opening and walking fail.
RebaseRange rebase_range(const std::string& path, const std::string& base, std::size_t limit);

// The ids of the non-merge commits reachable from HEAD and not from `base`; none when either
// does not lead to a commit. Throws as opening fails.
std::optional<std::vector<std::string>> non_merge_range_ids(const std::string& path, const std::string& base);

// The number of files (blobs) in HEAD's tree, counting stopped at `cap`; 0 when it cannot be read.
std::uint32_t head_file_count(const std::string& path, std::uint32_t cap);

// The repository's Git folder (".git" of a working tree; a linked work tree's own folder, which
// holds its index, HEAD and sparse-checkout patterns), ending in "/". Throws as opening fails.
std::string git_folder(const std::string& path);

// The common Git folder (the main work tree's ".git", which every linked work tree shares: hooks,
// configuration, references), ending in "/". Throws as opening fails.
std::string common_git_folder(const std::string& path);

}  // namespace qm::git
