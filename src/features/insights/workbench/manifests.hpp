#pragma once
// Which of the user's repositories depend on which: the package manifests in a repository's own
// folder (package.json, Cargo.toml, pyproject.toml, go.mod) read into one record each, and the
// records of several repositories joined by matching dependency names to declared names.
#include <string>
#include <vector>

#include "features/insights/workbench/workbench_records.hpp"

namespace qm::insights::workbench {

// Appends one record per manifest that can be read (a regular file within its size limit that
// parses), in the order above; a manifest that cannot be read is skipped. Never fails.
void scan_repo_manifests(const std::string& path, std::vector<RepoDepNode>& records);

// The name of a repository without a declared one: the path's last component ("api" for
// "x/api/"), or the whole path for "/", "." or "..".
std::string repo_dir_name(const std::string& path);

// Scans every path in order and links each dependency to the repository (the one scanned last,
// should two share a name) that declares it; a repository never links to itself.
CrossRepoGraph cross_repo_graph(const std::vector<std::string>& paths);

}  // namespace qm::insights::workbench
