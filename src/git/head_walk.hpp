#pragma once
// A visitor walk over the commits reachable from HEAD, for the views that read a little of every
// repository the user has (activity, summaries, streaks): the visitor sees one commit at a time
// and ends the walk when it has seen enough. Nothing here fails: a repository that cannot be
// opened, has no HEAD to start from, or a commit that cannot be read simply gives nothing.
// Blocking: run it on the blocking pool or an own task.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace qm::git {

struct WalkedCommit {
    std::string oid;                          // 40 lower-case hexadecimal digits
    std::int64_t time = 0;                    // committer time, seconds since the epoch (offset ignored)
    std::optional<std::string> author_name;   // none when the bytes are not UTF-8
    std::optional<std::string> author_email;  // none when the bytes are not UTF-8
    std::string summary;                      // the library's summary; "" when none or not UTF-8
    // Reads the commit's header lines (not its message) for a signature ("gpgsig" or
    // "gpgsig-sha256"). Valid only during the visit; call it only when needed.
    std::function<bool()> has_signature_header;
};

enum class WalkControl { next, stop };

struct HeadWalkOptions {
    // Sorted by commit time, newest first. The walk is git log's order either way (newest
    // first, each child before its parents), which is that.
    bool time_sorted = false;
    // The most attempts to take the next commit; a failed attempt counts too. None: no bound.
    std::optional<std::uint32_t> max_steps;
};

// Walks from HEAD; false when nothing could be walked (no repository at exactly `path`, an unborn
// or broken HEAD), true otherwise. Failed steps and commits that cannot be looked up are passed
// over.
bool walk_head_history(const std::string& path, const HeadWalkOptions& options,
                       const std::function<WalkControl(const WalkedCommit&)>& visit);

}  // namespace qm::git
