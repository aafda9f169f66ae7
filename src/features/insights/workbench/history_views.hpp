#pragma once
// The workbench's read-only views of history: the commits a rebase onto a base would replay, a
// time lapse of how commits and authors accumulated, and the commit graph laid out in space.
// Each opens the repository itself and blocks; none changes anything.
#include <cstdint>
#include <string>

#include "features/insights/workbench/workbench_records.hpp"

namespace qm::insights::workbench {

// The commits reachable from HEAD and not from `base`, oldest first by commit time, at most 500
// (the oldest), each "pick". Invalid "cannot resolve base '{}': {}", "no HEAD: {}", "HEAD has no
// target"; RepoNotFound or Git as opening and walking fail. A base that is no commit hides nothing.
RebaseTodo propose_rebase_plan(const std::string& path, const std::string& base);

// `frame_count` evenly spaced moments after the oldest of the newest 50000 commits, up to the
// newest: commits and distinct authors so far (a prefix of the oldest-first list) and HEAD's
// file count (at most 200000). An unborn HEAD gives no frames.
TimeLapse commit_time_lapse(const std::string& path, std::uint32_t frame_count);

// At most `limit` commits from HEAD, newest first: one lane per author along x (1.4 apart),
// 0.6 further down y per commit, merges lifted to z 0.8.
CommitGraph3d commit_graph_3d(const std::string& path, std::uint32_t limit);

}  // namespace qm::insights::workbench
