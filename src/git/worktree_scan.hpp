#pragma once
// Which paths of a working tree may differ from its index, told from the file system alone: a
// tracked file whose stat data is not what the index recorded (or is as new as the index file,
// so that a change in the same instant would not show), or that is gone or of another kind; a
// submodule, a conflict or an entry with flags; a name in a tracked folder that the index does
// not hold; a tracked folder that is no folder any more. Whatever the scan does not name is
// exactly as the index says, so the status walk compares only what it names, with the library's
// full rules (content, filters, ignore files, renames). A scan that cannot tell is no scan.
//
// Each tracked folder is opened once and its files are stated relative to it, and listed once for
// the names the index lacks (unless git's untracked cache already holds them); a large index
// spreads its folders over a few threads.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "git/index_file.hpp"
#include "git/untracked_cache.hpp"

namespace qm::git {

// The paths to compare, relative to the top of the working tree, each list sorted bytewise and
// each path once: the tracked files that may have changed (a folder where a tracked file was, or
// none, included); the names the index lacks that are no folder; and the folders the index holds
// nothing in, which a status shows as one entry each.
struct WorktreeCandidates {
    std::vector<std::string> tracked;
    std::vector<std::string> untracked;
    std::vector<std::string> folders;

    bool empty() const { return tracked.empty() && untracked.empty() && folders.empty(); }
};

// The candidates of the working tree `workdir` (which ends in "/"); nothing when its top cannot
// be read. `threads` 0 picks a number from the size of the index.
//
// `cache`: the index's untracked cache, which the caller found made for this working tree, for a
// walk that shows an untracked folder as one entry, and under the global ignore files there are
// now. A tracked folder whose stat data is as the cache recorded it (and older than the index
// file), under ignore files that are all as recorded from the top down to it, is not listed: the
// names the cache holds for it stand in for the names the index lacks.
//
// `found`, when given, is called once, on whichever thread meets it first, as soon as the scan has
// found some path to compare: for work the caller can begin before the scan ends.
std::optional<WorktreeCandidates> worktree_candidates(const std::string& workdir, const IndexListing& index,
                                                      unsigned threads = 0, const UntrackedCache* cache = nullptr,
                                                      const std::function<void()>& found = {});

}  // namespace qm::git
