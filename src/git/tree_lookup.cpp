#include "git/tree_lookup.hpp"

#include <algorithm>
#include <optional>

namespace qm::git {

void StoredObject::release() {
    if (backend_ && data_) git_odb_backend_data_free(backend_, data_);
    backend_ = nullptr;
    data_ = nullptr;
    size_ = 0;
    type_ = GIT_OBJECT_INVALID;
    odb_object_.reset();
}

StoredObjects::StoredObjects(git_repository* repo) {
    if (git_repository_odb(out(odb_), repo) != 0) return;
    const size_t n = git_odb_num_backends(odb_.get());
    for (size_t i = 0; i < n; ++i) {
        git_odb_backend* backend = nullptr;
        if (git_odb_get_backend(&backend, odb_.get(), i) == 0 && backend && backend->read) backends_.push_back(backend);
    }
}

int StoredObjects::fetch(const git_oid& id, StoredObject& object) {
    object.release();
    for (git_odb_backend* b : backends_) {
        void* data = nullptr;
        size_t size = 0;
        git_object_t type = GIT_OBJECT_INVALID;
        if (b->read(&data, &size, &type, b, &id) == 0) {
            object.backend_ = b;
            object.data_ = data;
            object.size_ = size;
            object.type_ = type;
            return 0;
        }
    }
    if (!odb_) return GIT_ERROR;
    if (const int rc = git_odb_read(out(object.odb_object_), odb_.get(), &id); rc != 0) return rc;
    object.data_ = const_cast<void*>(git_odb_object_data(object.odb_object_.get()));
    object.size_ = git_odb_object_size(object.odb_object_.get());
    object.type_ = git_odb_object_type(object.odb_object_.get());
    return 0;
}

TreePathLookup::TreePathLookup(StoredObjects& objects, std::string_view path) : objects_(objects), path_(path) {
    for (size_t pos = 0; pos < path.size();) {
        const size_t slash = std::min(path.find('/', pos), path.size());
        if (slash > pos) parts_.emplace_back(path.substr(pos, slash - pos));
        pos = slash + 1;
    }
    seen_.resize(parts_.size());
}

TreePathEntry TreePathLookup::at(const git_oid& root) {
    if (parts_.empty()) return {};
    return below(root, 0);
}

namespace {

// The entry named `name` in a tree as stored: entries of "MODE NAME\0" and a 20-byte id. A tree
// that does not read that way holds nothing more.
std::optional<TreePathEntry> find_in_tree(std::string_view data, std::string_view name) {
    while (!data.empty()) {
        const size_t space = data.find(' ');
        if (space == std::string_view::npos) break;
        const size_t nul = data.find('\0', space + 1);
        if (nul == std::string_view::npos || nul + 1 + GIT_OID_RAWSZ > data.size()) break;
        if (data.substr(space + 1, nul - space - 1) == name) {
            unsigned mode = 0;
            for (char c : data.substr(0, space)) mode = mode * 8 + static_cast<unsigned>(c - '0');
            TreePathEntry entry{true, {}, static_cast<git_filemode_t>(mode)};
            std::memcpy(entry.id.id, data.data() + nul + 1, GIT_OID_RAWSZ);
            return entry;
        }
        data.remove_prefix(nul + 1 + GIT_OID_RAWSZ);
    }
    return std::nullopt;
}

}  // namespace

TreePathEntry TreePathLookup::below(const git_oid& id, size_t depth) {
    auto& seen = seen_[depth];
    if (auto it = seen.find(id); it != seen.end()) return it->second;
    TreePathEntry entry;
    StoredObject tree;
    if (objects_.read(id, tree) && tree.type() == GIT_OBJECT_TREE) {
        if (std::optional<TreePathEntry> found = find_in_tree(tree.bytes(), parts_[depth])) {
            if (depth + 1 == parts_.size()) entry = *found;
            else if (found->mode == GIT_FILEMODE_TREE) entry = below(found->id, depth + 1);
        }
    }
    seen.emplace(id, entry);
    return entry;
}

TreePathLookup& TreeLookups::of(const std::string& path) {
    auto& slot = paths_[path];
    if (!slot) slot = std::make_unique<TreePathLookup>(objects_, path);
    return *slot;
}

namespace {

bool is_file(git_filemode_t mode) {
    return mode == GIT_FILEMODE_BLOB || mode == GIT_FILEMODE_BLOB_EXECUTABLE || mode == GIT_FILEMODE_LINK;
}

Tree read_tree(git_repository* repo, const git_oid& id) {
    Tree tree;
    check(git_tree_lookup(out(tree), repo, &id));
    return tree;
}

// Every file under the tree: all of them are gone.
void all_files(git_repository* repo, const git_tree* tree, const std::string& prefix, std::vector<RemovedFile>& found) {
    const size_t n = git_tree_entrycount(tree);
    for (size_t i = 0; i < n; ++i) {
        const git_tree_entry* e = git_tree_entry_byindex(tree, i);
        const git_filemode_t mode = git_tree_entry_filemode(e);
        std::string path = prefix + git_tree_entry_name(e);
        if (mode == GIT_FILEMODE_TREE) {
            Tree sub = read_tree(repo, *git_tree_entry_id(e));
            all_files(repo, sub.get(), path + "/", found);
        } else if (is_file(mode)) {
            found.push_back({std::move(path), *git_tree_entry_id(e), mode});
        }
    }
}

void compare(git_repository* repo, const git_tree* old_tree, const git_tree* new_tree, const std::string& prefix,
             std::vector<RemovedFile>& found) {
    const size_t n = git_tree_entrycount(old_tree);
    for (size_t i = 0; i < n; ++i) {
        const git_tree_entry* e = git_tree_entry_byindex(old_tree, i);
        const git_filemode_t mode = git_tree_entry_filemode(e);
        const bool folder = mode == GIT_FILEMODE_TREE;
        if (!folder && !is_file(mode)) continue;
        const git_tree_entry* now = git_tree_entry_byname(new_tree, git_tree_entry_name(e));
        if (now && git_oid_equal(git_tree_entry_id(now), git_tree_entry_id(e)) && git_tree_entry_filemode(now) == mode) {
            continue;
        }
        const bool now_folder = now && git_tree_entry_filemode(now) == GIT_FILEMODE_TREE;
        std::string path = prefix + git_tree_entry_name(e);
        if (folder) {
            Tree sub = read_tree(repo, *git_tree_entry_id(e));
            if (now_folder) {
                Tree now_sub = read_tree(repo, *git_tree_entry_id(now));
                compare(repo, sub.get(), now_sub.get(), path + "/", found);
            } else {
                all_files(repo, sub.get(), path + "/", found);
            }
        } else if (!now || now_folder) {
            // A file that became another kind of file (a link, a submodule) changed its type in
            // place: no source of a rename.
            found.push_back({std::move(path), *git_tree_entry_id(e), mode});
        }
    }
}

}  // namespace

std::vector<RemovedFile> removed_files(git_repository* repo, const git_oid& old_tree, const git_oid& new_tree) {
    std::vector<RemovedFile> found;
    if (git_oid_equal(&old_tree, &new_tree)) return found;
    Tree a = read_tree(repo, old_tree);
    Tree b = read_tree(repo, new_tree);
    compare(repo, a.get(), b.get(), "", found);
    return found;
}

}  // namespace qm::git
