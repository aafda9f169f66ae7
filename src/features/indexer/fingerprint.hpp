#pragma once
// The Git fingerprint: what the change index compares to tell, without opening a repository,
// whether it may have changed since it was last indexed.
//
// A commit, a fetch, a checkout, a reset or a branch change moves refs: they rewrite loose ref
// files deep under refs/, packed-refs, FETCH_HEAD, HEAD or the index, and most of these leave the
// modification time of the refs folder itself alone. An edit changes a tracked file in the working
// tree and touches nothing in the Git folder. So the fingerprint covers all of these, not only
// three modification times.
#include <cstdint>
#include <string>

#include "core/records/fields.hpp"

namespace qm::indexer {

struct GitFingerprint {
    std::int64_t head_secs = 0;   // modification time of HEAD, whole Unix seconds; 0 when unknown
    std::int64_t index_secs = 0;  // the same for the index
    // The newest modification time among the refs folder, everything under it, packed-refs and
    // FETCH_HEAD.
    std::int64_t refs_secs = 0;
    // A digest of the inode, size, nanosecond times and mode of HEAD, the index, FETCH_HEAD,
    // packed-refs, every folder and loose ref under refs/, of every tracked working file with
    // the folders that hold them, and of the untracked folders directly inside those. Changes
    // that fall in the same second as the indexing, and edits, show here. Kept below 2^53 so that
    // every JSON reader (the web view's too) reads it exactly; 0 when none of these could be read,
    // and in entries written before it existed (which are then indexed again once).
    std::uint64_t stat_digest = 0;

    bool operator==(const GitFingerprint&) const = default;
    // Nothing could be read: such a fingerprint says nothing about a later state.
    bool unknown() const { return *this == GitFingerprint{}; }
};

constexpr auto record_fields(const GitFingerprint*) {
    using namespace records;
    return record<GitFingerprint>("GitFingerprint",
                                  req("head_secs", &GitFingerprint::head_secs),
                                  req("index_secs", &GitFingerprint::index_secs),
                                  req("refs_secs", &GitFingerprint::refs_secs),
                                  def("stat_digest", &GitFingerprint::stat_digest));
}

// The fingerprint of the repository at `repo_path`. The Git folder is `repo_path`/.git when that
// is a folder, the folder named by the "gitdir: " line of `repo_path`/.git when that is a file (a
// relative one joined to `repo_path`), else `repo_path` itself; refs and packed-refs are read in
// the folder its "commondir" file names, when it has one (linked worktrees). Tracked working files
// are those the index lists, under `repo_path`, only when a .git entry was found. Never fails:
// whatever cannot be read counts as absent. Reads file metadata and the index; never opens the
// repository.
GitFingerprint git_fingerprint(const std::string& repo_path);

}  // namespace qm::indexer
