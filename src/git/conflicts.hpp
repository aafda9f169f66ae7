#pragma once
// A stopped merge, rebase, cherry-pick or revert: which operation is in progress, which paths
// are conflicted, the stored and working versions of one path, and resolving a path by taking
// one stored version or a text the user edited.
//
// Every call is blocking (run it on the blocking pool), opens the repository exactly at `path`
// with git::open_repo and releases every handle before it returns.
//
// Paths the caller names (`file`) are relative to the working tree with "/" separators. They are
// refused with AppError Invalid before anything is opened when they are empty, absolute, hold a
// ".." component, a ".git" component in any letter case, or a NUL character. What is read or
// written is the file's real path: when a symbolic link on the way leads out of the working tree
// or into the Git folder, a resolution is refused and a read sees no working file.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "git/model/merge.hpp"
#include "core/records/fields.hpp"

namespace qm::git {

// Which operations are in progress (each flag on its own; any combination may be set) and how
// many conflicted paths the index holds. Markers in the Git folder tell: MERGE_HEAD (merging), a
// "rebase-merge" or "rebase-apply" folder (rebasing), CHERRY_PICK_HEAD, REVERT_HEAD, BISECT_LOG.
struct MergeState {
    bool merging = false;
    bool rebasing = false;
    bool cherry_picking = false;
    bool reverting = false;
    bool bisecting = false;
    std::uint32_t remaining_conflicts = 0;

    bool operator==(const MergeState&) const = default;
};

constexpr auto record_fields(const MergeState*) {
    using namespace records;
    return record<MergeState>("MergeState",
                              req("merging", &MergeState::merging),
                              req("rebasing", &MergeState::rebasing),
                              req("cherry_picking", &MergeState::cherry_picking),
                              req("reverting", &MergeState::reverting),
                              req("bisecting", &MergeState::bisecting),
                              req("remaining_conflicts", &MergeState::remaining_conflicts));
}

// The versions of one path as text (invalid UTF-8 replaced by U+FFFD); none where there is no
// such version. `binary` when any version read holds a NUL byte.
struct ConflictVersions {
    std::optional<std::string> base;
    std::optional<std::string> ours;
    std::optional<std::string> theirs;
    std::optional<std::string> working;
    bool binary = false;

    bool operator==(const ConflictVersions&) const = default;
};

constexpr auto record_fields(const ConflictVersions*) {
    using namespace records;
    return record<ConflictVersions>("ConflictVersions",
                                    opt("base", &ConflictVersions::base),
                                    opt("ours", &ConflictVersions::ours),
                                    opt("theirs", &ConflictVersions::theirs),
                                    opt("working", &ConflictVersions::working),
                                    req("binary", &ConflictVersions::binary));
}

// The operation markers in the Git folder, and the number of index conflicts (0 when the index
// cannot be read). Throws only what open_repo throws.
MergeState repo_merge_state(const std::string& path);

// The conflicted paths in index order, each with its stage ids and the operation in progress.
// Throws AppError RepoNotFound / Git.
std::vector<ConflictFile> list_conflict_files(const std::string& path);

// The base, ours and theirs versions of `file` (all none when it is not conflicted) and the
// working file (none when it cannot be read). Throws AppError Invalid (an unfit `file`),
// RepoNotFound or Git (also when a stored version is not a readable blob).
ConflictVersions read_conflict_versions(const std::string& path, const std::string& file);

// Writes the "ours", "theirs" or "base" version of the conflicted `file` to the working tree,
// converted as git's checkout of it converts it (line endings, ident, a filter driver's smudge
// step, a working-tree-encoding), and stages it in place of its conflict entries. Throws AppError Invalid ("unknown conflict
// source: {}", "no '{}' version available for {}", an unfit or escaping `file`), Io (writing the
// file), RepoNotFound or Git. Where git's add of the file would die as it starts of a setting it
// reads no boolean of (git/staging.hpp refuse_where_add_dies_starting), nothing is written and
// Git is thrown in its words.
void resolve_conflict_with_source(const std::string& path, const std::string& file, const std::string& source);

// Writes `content`, a text as stored (the form the stored versions are shown in), to `file` in
// the form git's checkout of that text writes, and stages it, conflicted or not. Throws like
// resolve_conflict_with_source.
void resolve_conflict_with_content(const std::string& path, const std::string& file, const std::string& content);

}  // namespace qm::git
