#pragma once
// Replacement objects (`git replace`): a reference "refs/replace/<id>" makes git read another
// object wherever it reads <id>, the id itself kept (a log shows the replaced commit's id with the
// replacement's message, parents and tree). Every reader of objects here does the same: our own
// pack reader, and the library's reads through a handle open_repo made. Git reads no commit-graph
// file while replacements are in use (its parents are the originals'), and neither does any walk
// here. None are in use when GIT_NO_REPLACE_OBJECTS is set or core.useReplaceRefs is false; the
// folder of the references is GIT_REPLACE_REF_BASE where that is set.
//
// Part of the Git engine: includes <git2.h> through git/libgit2.hpp.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "git/libgit2.hpp"

namespace qm::git {

class Replacements {
public:
    // Those of the repository whose common Git folder is `common_dir` (no trailing slash needed),
    // kept while its reference files and settings are unchanged; null when there are none or
    // they are not in use.
    static std::shared_ptr<const Replacements> of(const std::string& common_dir);
    static std::shared_ptr<const Replacements> of(git_repository* repo);

    // The object git reads in place of `id` (a replacement of a replacement followed, as git
    // follows five); null when `id` is not replaced.
    const git_oid* find(const git_oid& id) const;
    bool empty() const { return pairs_.empty(); }
    // What a cache of walked history has to be keyed by besides the references: a digest of the
    // pairs (a replacement changes history without moving any branch).
    const std::string& identity() const { return identity_; }
    // identity() of the repository's replacements; empty when none are in use.
    static std::string identity_of(git_repository* repo);

    explicit Replacements(std::vector<std::pair<git_oid, git_oid>> pairs);

private:
    std::vector<std::pair<git_oid, git_oid>> pairs_;  // sorted by the replaced id
    std::string identity_;
};

// Puts the replacements of `repo` in front of its object stores, for the rest of the handle's
// life: the library then reads each replaced object's replacement in its place. Nothing when
// there are none.
void read_replacements_first(git_repository* repo);

}  // namespace qm::git
