#pragma once
// The paths that differ in a repository, for readers that only need names: against the working
// tree (staged and unstaged changes, untracked files in untracked folders, no ignored ones, no
// rename pairing) or between the current branch's upstream and HEAD (the tips compared, no merge
// base). The repository is opened at exactly the path given, never a parent.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qm::git {

enum class ChangedPathsFailure { Open, Status, Head, Upstream, Diff };

// Paths as libgit2 gives them (not sorted); working-tree paths that are not UTF-8 are dropped,
// upstream ones have U+FFFD for such bytes and "/" for every backslash.
std::expected<std::vector<std::string>, ChangedPathsFailure> working_tree_changed_paths(const std::filesystem::path& repo);
std::expected<std::vector<std::string>, ChangedPathsFailure> upstream_changed_paths(const std::filesystem::path& repo);
// The 20 bytes of the object HEAD points to directly; nothing when HEAD cannot be read or is
// symbolic without a target (an unborn branch). Fails only with Open.
std::expected<std::optional<std::string>, ChangedPathsFailure> head_target_bytes(const std::filesystem::path& repo);

}  // namespace qm::git
