#pragma once
// Where a shallow clone's history is cut: the commits listed in the "shallow" file of the common
// Git folder (written by `git clone --depth`, `git fetch --depth/--deepen/--shallow-since`, and
// removed by `git fetch --unshallow`). Git takes each of them as a commit without parents, though
// its stored text names them: the parents were never fetched. Every reader of history does the
// same, so that a shallow clone reads as git shows it, and after a deeper fetch the longer history.
//
// Part of the Git engine: includes <git2.h> through git/libgit2.hpp.
#include <cstdint>
#include <string>
#include <vector>

#include "git/libgit2.hpp"

namespace qm::git {

class ShallowCommits {
public:
    ShallowCommits() = default;

    // The list in the common Git folder `common_dir`; empty when there is none (a full clone) or
    // it cannot be read. Each line's id is its first 40 characters, as git reads it; a line that
    // does not start with one throws AppError Git "bad shallow line: {line}", git's refusal.
    static ShallowCommits read(const std::string& common_dir);
    // The same for an open repository (its common folder).
    static ShallowCommits of(git_repository* repo);

    bool empty() const { return ids_.empty(); }
    std::size_t size() const { return ids_.size(); }
    // Whether history is cut at `id`: the commit is taken to have no parents.
    bool contains(const git_oid& id) const;
    // The ids, sorted.
    const std::vector<git_oid>& ids() const { return ids_; }
    // What a cache of walked history has to be keyed by besides the references: empty for a full
    // history, else a digest of the list (a deeper fetch changes it, often without moving a
    // reference).
    const std::string& identity() const { return identity_; }

private:
    std::vector<git_oid> ids_;
    std::string identity_;
};

// The shallow list of the repository that `commit` belongs to, kept per common folder for as long
// as the file is unchanged (for readers that meet one commit at a time through the library).
bool is_shallow_commit(const git_commit* commit);

}  // namespace qm::git
