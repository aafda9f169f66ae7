#pragma once
// Reading the commit a repository's HEAD names, as a snapshot: every entry of its tree with its
// mode and size, and the contents of chosen files. Used on bare clones of backup bundles.
//
// Every call is blocking and opens the repository itself with open_repo.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qm::git {

struct SnapshotTreeEntry {
    std::string path;  // "/" between components, no leading "/"
    std::string mode;  // octal without leading zeros: 100644, 100755, 120000, 160000, 40000
    std::uint64_t bytes = 0;  // 0 for folders, submodules and anything that is no blob
};

struct SnapshotTree {
    std::optional<std::string> head_commit;  // none when HEAD does not resolve
    std::vector<SnapshotTreeEntry> entries;  // pre-order: a folder before what it holds
};

// The tree of HEAD's commit. A HEAD that does not resolve, or names no commit, gives an empty
// listing; a walk that fails part way keeps what it found. Throws what open_repo throws.
SnapshotTree head_snapshot_tree(const std::string& repo_path);

// What one path names in HEAD's tree.
struct SnapshotFile {
    enum class Kind { missing, not_a_file, file };
    Kind kind = Kind::missing;
    std::string bytes;  // the blob's content (a link's target text) when a file
};

// The paths of the files (blobs and symbolic links, not folders or submodules) in HEAD's tree,
// what `git ls-files` lists for a clean checkout: "/" separated, in ascending byte order, as
// stored. Empty for a HEAD that does not resolve. Throws what open_repo throws.
std::vector<std::string> head_file_paths(const std::string& repo_path);

// Looks each path up in HEAD's tree, in order, and hands the answer to `visit`. Throws AppError
// Git when HEAD, its commit or its tree cannot be had, or an entry's object cannot be loaded (a
// submodule's commit, which a bundle does not hold); what `visit` throws ends the walk.
void read_head_files(const std::string& repo_path, const std::vector<std::string>& paths,
                     const std::function<void(const std::string& path, const SnapshotFile& file)>& visit);

}  // namespace qm::git
