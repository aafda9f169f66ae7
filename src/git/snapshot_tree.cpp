/*
 * Lists the tree of HEAD's commit and loads the contents of chosen paths from it. Both listings
 * run one tree walk whose callback appends entries to a vector reached through the payload
 * pointer; the path listing skips the size reads and keeps just files and links. The listings
 * answer a HEAD that does not resolve with an empty result, while the content reader turns the
 * same failure into an exception through check. No state outlives a call.
 */
#include "git/snapshot_tree.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "git/libgit2.hpp"

namespace qm::git {
namespace {

struct WalkState {
    git_odb* odb;
    std::vector<SnapshotTreeEntry>* out;
};

// libgit2 passes `root` as the parent folder's path with its trailing "/" ("" at the top), so
// joining it to the name gives the full path: "src/" and "a.c" make "src/a.c". Returning 0 lets
// the walk go on into folders; a negative value would stop it and a positive one would skip the
// folder.
int on_entry(const char* root, const git_tree_entry* entry, void* payload) {
    auto* state = static_cast<WalkState*>(payload);
    SnapshotTreeEntry e;
    e.path = text_or_empty(root) + text_or_empty(git_tree_entry_name(entry));
    e.mode = fmt::format("{:o}", static_cast<unsigned>(git_tree_entry_filemode(entry)));
    // The size from the object's header: a large file is never read whole to learn it.
    if (git_tree_entry_type(entry) == GIT_OBJECT_BLOB && state->odb != nullptr) {
        std::size_t size = 0;
        git_object_t type;
        // A header that cannot be read leaves `bytes` at 0; the entry is still listed.
        if (git_odb_read_header(&size, &type, state->odb, git_tree_entry_id(entry)) == 0 && type == GIT_OBJECT_BLOB)
            e.bytes = static_cast<std::uint64_t>(size);
    }
    state->out->push_back(std::move(e));
    return 0;
}

// The tree walk of head_snapshot_tree; `with_sizes` reads each blob's size from its header.
SnapshotTree snapshot_of_head(const std::string& repo_path, bool with_sizes) {
    Repository repo = open_repo(repo_path);
    SnapshotTree result;
    Reference head;
    if (git_repository_head(out(head), repo.get()) != 0) return result;
    const git_oid* target = git_reference_target(head.get());
    if (target == nullptr) return result;
    // Set before the commit is loaded, so a result can name a commit and still have no entries,
    // when the commit or its tree cannot be read.
    result.head_commit = oid_hex(target);
    Commit commit;
    Tree tree;
    // One call a statement, as above.
    if (git_commit_lookup(out(commit), repo.get(), target) != 0) return result;
    if (git_commit_tree(out(tree), commit.get()) != 0) return result;
    git_odb* odb = nullptr;
    // Sizes are optional: without the object database the walk still runs and each size stays 0.
    if (with_sizes && git_repository_odb(&odb, repo.get()) != 0) odb = nullptr;
    WalkState state{odb, &result.entries};
    // A walk that stops early leaves what it gathered.
    (void)git_tree_walk(tree.get(), GIT_TREEWALK_PRE, on_entry, &state);
    git_odb_free(odb);
    return result;
}

}  // namespace

SnapshotTree head_snapshot_tree(const std::string& repo_path) { return snapshot_of_head(repo_path, true); }

std::vector<std::string> head_file_paths(const std::string& repo_path) {
    std::vector<std::string> paths;
    // The loop's range keeps the whole temporary snapshot alive, so paths can be moved out of it.
    for (SnapshotTreeEntry& e : snapshot_of_head(repo_path, false).entries) {
        // Regular and executable files (100644, 100755, the old 100664) and links.
        if (e.mode.starts_with("100") || e.mode == "120000") paths.push_back(std::move(e.path));
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

void read_head_files(const std::string& repo_path, const std::vector<std::string>& paths,
                     const std::function<void(const std::string& path, const SnapshotFile& file)>& visit) {
    Repository repo = open_repo(repo_path);
    Reference head;
    check(git_repository_head(out(head), repo.get()));
    Object commit;
    check(git_reference_peel(out(commit), head.get(), GIT_OBJECT_COMMIT));
    Tree tree;
    check(git_commit_tree(out(tree), require_as<git_commit>(commit.get())));
    for (const std::string& path : paths) {
        SnapshotFile file;
        TreeEntry entry;
        // A path that is not found keeps the kind `missing`, and `visit` is still called for it.
        if (git_tree_entry_bypath(out(entry), tree.get(), path.c_str()) == 0) {
            Object object;
            check(git_tree_entry_to_object(out(object), repo.get(), entry.get()));
            if (const auto* blob = object_as<git_blob>(object.get())) {
                file.kind = SnapshotFile::Kind::file;
                // Copied by length, since a blob may hold zero bytes.
                file.bytes.assign(static_cast<const char*>(git_blob_rawcontent(blob)),
                                  static_cast<std::size_t>(git_blob_rawsize(blob)));
            } else {
                file.kind = SnapshotFile::Kind::not_a_file;
            }
        }
        // `file` lives for this one step, so a visitor that keeps the contents must copy them.
        visit(path, file);
    }
}

}  // namespace qm::git
