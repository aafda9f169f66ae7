#pragma once
// The changed files of one repository, in the four groups the changes panel shows. This walk is
// the one source of the list of changed files for the rest of the program (auto-commit, the AI
// commit and pull-request features, inline commit completions).
#include <string>
#include <vector>

#include "git/model/status.hpp"
#include "core/records/fields.hpp"

namespace qm::git {

// Each list follows libgit2's status list, which is sorted by path. A conflicted entry is only in
// `conflicted`, an untracked one in `untracked` (and, when the index also changes that path, as a
// deletion kept on disk after `git rm --cached`, that index change alone in `staged`, as `git
// status` lists the two); any other entry is in `staged` when it has an index change and in
// `unstaged` when it has a working-tree change (so it can be in both, with the same values).
struct FileStatusGroups {
    std::vector<FileEntry> staged;
    std::vector<FileEntry> unstaged;
    std::vector<FileEntry> untracked;
    std::vector<FileEntry> conflicted;

    bool operator==(const FileStatusGroups&) const = default;
};

constexpr auto record_fields(const FileStatusGroups*) {
    using namespace records;
    return record<FileStatusGroups>("FileStatusGroups",
                                    req("staged", &FileStatusGroups::staged),
                                    req("unstaged", &FileStatusGroups::unstaged),
                                    req("untracked", &FileStatusGroups::untracked),
                                    req("conflicted", &FileStatusGroups::conflicted));
}

// The changed files of the repository at exactly `path`: one status walk of index and working
// tree that lists every untracked file (also inside untracked folders), leaves ignored files out
// and detects renames from HEAD to the index and from the index to the working tree. Only reads.
// A blocking call: run it on the blocking pool.
// Throws AppError: RepoNotFound (no repository at the path), Git (the walk failed, for example
// in a bare repository).
FileStatusGroups repo_file_statuses(const std::string& path);

}  // namespace qm::git
