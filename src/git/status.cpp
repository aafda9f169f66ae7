#include "git/status.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <future>
#include <iterator>
#include <map>
#include <set>
#include <system_error>
#include <vector>

#include <git2/sys/repository.h>

#include "core/error/app_error.hpp"
#include "core/platform/handle.hpp"
#include "core/platform/runtime.hpp"
#include "git/filter_drivers.hpp"
#include "git/index_file.hpp"
#include "git/pack_backend.hpp"
#include "git/libgit2.hpp"
#include "git/branch_upstream.hpp"
#include "git/commit_walk.hpp"
#include "git/nested_repository.hpp"
#include "git/sparse_checkout.hpp"
#include "git/stash.hpp"
#include "git/status_walk.hpp"
#include "git/tree_lookup.hpp"
#include "git/untracked_cache.hpp"
#include "git/worktree_path.hpp"
#include "git/worktree_scan.hpp"
#include "git/remote_list.hpp"
#include "core/platform/url.hpp"
#include "core/platform/utf8.hpp"

namespace qm::git {

// ---- The status walk -----------------------------------------------------------------------
//
// libgit2 walks the index against the working tree on one thread, statting every file by its
// whole path and reading every folder, and that walk is most of the time of a status. Our own scan
// (git/worktree_scan.hpp) tells instead, from the file system alone and on a few threads, which
// paths may differ from the index: usually none. libgit2 then compares only those, with all of its
// rules (contents, filters, ignore files, submodules, renames), so the entries are the ones its
// own status list gives. HEAD against the index looks only where the index's cache-tree does not
// already say that a folder holds HEAD's tree. A clean working tree with a cache-tree that holds
// costs no read of the index by the library at all; in a large one, the library's index holds
// only the entries of the paths it compares, made from our own reading of the file. A submodule's
// folder is compared through the submodule's own repository.

struct StatusWalk::Data {
    Repository library;  // the handle the library's comparisons used, when not the caller's
    StatusList list;  // the walk when libgit2 does it all
    Index index;
    Diff head_to_index;
    Diff index_to_workdir;
    std::deque<git_diff_delta> folders;      // untracked folders shown as one entry each, changed
                                             // submodules, and the other deltas the walk makes
                                             // itself
    std::deque<std::string> folder_paths;    // their paths, which the deltas point at
    std::vector<git_status_entry> entries;
};

StatusWalk::StatusWalk() : data_(std::make_unique<Data>()) {}
StatusWalk::StatusWalk(StatusWalk&&) noexcept = default;
StatusWalk& StatusWalk::operator=(StatusWalk&&) noexcept = default;
StatusWalk::~StatusWalk() = default;
const std::vector<git_status_entry>& StatusWalk::entries() const { return data_->entries; }

namespace {

constexpr unsigned kNarrowFlags = GIT_STATUS_OPT_INCLUDE_UNTRACKED | GIT_STATUS_OPT_RECURSE_UNTRACKED_DIRS |
                                  GIT_STATUS_OPT_RENAMES_HEAD_TO_INDEX | GIT_STATUS_OPT_RENAMES_INDEX_TO_WORKDIR;

// The diff and rename options libgit2's status derives from these status flags.
git_diff_options status_diff_options(unsigned flags) {
    git_diff_options opts = GIT_DIFF_OPTIONS_INIT;
    opts.flags = GIT_DIFF_INCLUDE_TYPECHANGE;
    if (flags & GIT_STATUS_OPT_INCLUDE_UNTRACKED) opts.flags |= GIT_DIFF_INCLUDE_UNTRACKED;
    if (flags & GIT_STATUS_OPT_RECURSE_UNTRACKED_DIRS) opts.flags |= GIT_DIFF_RECURSE_UNTRACKED_DIRS;
    return opts;
}

git_diff_find_options status_find_options() {
    git_diff_find_options opts = GIT_DIFF_FIND_OPTIONS_INIT;
    opts.flags = GIT_DIFF_FIND_FOR_UNTRACKED;
    return opts;
}

// The options limited to exactly these paths (files, or folders with everything in them): no
// wildcards, and the library's iterators descend only where the paths lead.
git_diff_options narrowed(git_diff_options opts, std::vector<std::string>& paths, std::vector<char*>& list) {
    list.clear();
    for (auto& p : paths) list.push_back(p.data());
    opts.flags |= GIT_DIFF_DISABLE_PATHSPEC_MATCH;
    opts.pathspec = {list.data(), list.size()};
    return opts;
}

// The paths where HEAD and the index can differ, told by the index's cache-tree: a folder whose
// cached tree is HEAD's tree of that folder holds exactly HEAD's entries and is passed over
// whole, without reading it. Each path is a file or a whole folder that has to be compared. The
// trees on the way are read as stored (git/tree_lookup.hpp), and each folder's index entries are
// the part of the sorted paths under its name, so a folder costs what it holds itself.
class UnsettledPaths {
public:
    UnsettledPaths(git_repository* repo, const IndexListing& index) : objects_(repo), index_(index) {}

    // Nothing when a tree on the way cannot be read as one.
    std::optional<std::vector<std::string>> from_top(const git_oid& head) {
        if (!visit(0, head, "", 0, index_.paths.size())) return std::nullopt;
        std::sort(paths_.begin(), paths_.end());
        paths_.erase(std::unique(paths_.begin(), paths_.end()), paths_.end());
        return std::move(paths_);
    }

private:
    // The range of the sorted paths that lie under the folder `prefix` (ending in "/"), within
    // [lo, hi): "/" sorts just below "0", so they end where the paths from prefix-with-"0" begin.
    std::pair<std::size_t, std::size_t> under(std::string_view prefix, std::size_t lo, std::size_t hi) const {
        const auto& paths = index_.paths;
        const auto first = std::lower_bound(paths.begin() + static_cast<std::ptrdiff_t>(lo),
                                            paths.begin() + static_cast<std::ptrdiff_t>(hi), prefix);
        std::string past(prefix);
        past.back() = '0';
        const auto last = std::lower_bound(first, paths.begin() + static_cast<std::ptrdiff_t>(hi), std::string_view(past));
        return {static_cast<std::size_t>(first - paths.begin()), static_cast<std::size_t>(last - paths.begin())};
    }

    // The folder at `prefix` ("" or ending in "/"), its cache-tree node `at`, HEAD's tree of it and
    // the paths under it, [lo, hi). False when a tree cannot be read.
    bool visit(std::size_t at, const git_oid& tree, const std::string& prefix, std::size_t lo, std::size_t hi) {
        const CacheTree& cache = *index_.cache_tree;
        const CacheTreeNode& node = cache.nodes[at];
        if (node.id && std::memcmp(node.id->data(), tree.id, node.id->size()) == 0) return true;
        std::map<std::string_view, std::size_t> subs;
        for (std::size_t child : node.children) subs.emplace(cache.nodes[child].name, child);
        StoredObject object;
        if (!objects_.read(tree, object) || object.type() != GIT_OBJECT_TREE) return false;
        // A folder on both sides is looked into; anything else of HEAD's is compared whole.
        std::vector<std::string_view> visited;
        StoredEntries entries{object.bytes()};
        std::string_view name;
        std::uint32_t mode = 0;
        const char* id = nullptr;
        while (entries.next(name, mode, id)) {
            auto sub = subs.find(name);
            if ((mode & 0170000) == 0040000 && sub != subs.end()) {
                visited.push_back(name);
                const auto& cached = cache.nodes[sub->second].id;
                if (cached && std::memcmp(cached->data(), id, cached->size()) == 0) continue;
                git_oid child;
                std::memcpy(child.id, id, GIT_OID_RAWSZ);
                const std::string folder = prefix + std::string(name) + "/";
                const auto [from, to] = under(folder, lo, hi);
                if (!visit(sub->second, child, folder, from, to)) return false;
            } else {
                paths_.push_back(prefix + std::string(name));
            }
        }
        if (!entries.rest.empty()) return false;
        std::sort(visited.begin(), visited.end());
        // The index's entries of the folder: a file, or a folder that was not looked into.
        const std::vector<std::string_view>& paths = index_.paths;
        for (std::size_t i = lo; i < hi;) {
            const std::string_view rest = paths[i].substr(prefix.size());
            const std::size_t slash = rest.find('/');
            if (slash == std::string_view::npos) {
                paths_.emplace_back(paths[i]);
                ++i;
                continue;
            }
            const std::string_view folder = paths[i].substr(0, prefix.size() + slash + 1);
            if (!std::binary_search(visited.begin(), visited.end(), rest.substr(0, slash)))
                paths_.emplace_back(folder.substr(0, folder.size() - 1));
            i = under(folder, i, hi).second;
        }
        return true;
    }

    StoredObjects objects_;
    const IndexListing& index_;
    std::vector<std::string> paths_;
};

// HEAD's tree, read only when it is needed: a cache-tree that holds HEAD's tree at its top needs
// only the tree's id, which HEAD's commit names.
class HeadTree {
public:
    explicit HeadTree(git_repository* repo) : repo_(repo) {
        Reference ref;
        int rc = git_repository_head(out(ref), repo);
        Object commit;
        if (rc == 0) rc = git_reference_peel(out(commit), ref.get(), GIT_OBJECT_COMMIT);
        if (rc == 0) {
            id_ = *git_commit_tree_id(reinterpret_cast<const git_commit*>(commit.get()));
            return;
        }
        // No branch yet; else HEAD names no commit, and is taken to its tree however it can be.
        if (rc == GIT_ENOTFOUND || rc == GIT_EUNBORNBRANCH) {
            git_error_clear();
            return;
        }
        git_error_clear();
        load();
        if (tree_) id_ = *git_tree_id(tree_.get());
    }
    // None for an unborn branch.
    const std::optional<git_oid>& id() const { return id_; }
    // The tree, read through `repo` (another handle of the same repository, or the one it was
    // made with).
    git_tree* get(git_repository* repo) {
        if (id_ && (!tree_ || git_tree_owner(tree_.get()) != repo)) check(git_tree_lookup(out(tree_), repo, &*id_));
        return tree_.get();
    }

private:
    void load() {
        Object head;
        Reference ref;
        int rc = git_repository_head(out(ref), repo_);
        if (rc == 0) rc = git_reference_peel(out(head), ref.get(), GIT_OBJECT_TREE);
        if (rc < 0 && rc != GIT_ENOTFOUND && rc != GIT_EUNBORNBRANCH) throw_git(rc);
        git_error_clear();
        if (rc == 0) tree_ = take_as<Tree>(head);
    }

    git_repository* repo_;
    std::optional<git_oid> id_;
    Tree tree_;
};

// The paths where HEAD's tree `head` and the index can differ; nothing when the index keeps no
// cache-tree that can be trusted for its entries (none, or one made for another number of
// entries). Conflicts leave their folders without a cached tree in Git, yet any other writer
// might not: an index with conflicts is compared whole.
std::optional<std::vector<std::string>> unsettled_paths(git_repository* repo, const IndexListing& index, HeadTree& head) {
    if (!head.id() || !index.cache_tree || index.cache_tree->nodes.empty()) return std::nullopt;
    for (const IndexEntryStat& st : index.stats)
        if (st.stage() != 0) return std::nullopt;
    // A cached top that covers some other number of entries was not made from this index.
    const CacheTreeNode& top = index.cache_tree->nodes.front();
    if (!top.name.empty() || (top.id && top.entries != static_cast<std::int64_t>(index.paths.size())))
        return std::nullopt;
    if (top.id && std::memcmp(top.id->data(), head.id()->id, top.id->size()) == 0) return std::vector<std::string>{};
    return UnsettledPaths(repo, index).from_top(*head.id());
}

// The blob id of a working-tree file the way Git would store it; false when it cannot be read.
bool worktree_blob_id(git_repository* repo, const git_diff_file& file, git_oid* id) {
    std::string full = std::string(git_repository_workdir(repo)) + file.path;
    if (file.mode == GIT_FILEMODE_LINK) {
        std::string target(4096, '\0');
        ssize_t n = ::readlink(full.c_str(), target.data(), target.size());
        if (n < 0) return false;
        return git_odb_hash(id, target.data(), static_cast<size_t>(n), GIT_OBJECT_BLOB) == 0;
    }
    if (file.mode != GIT_FILEMODE_BLOB && file.mode != GIT_FILEMODE_BLOB_EXECUTABLE) return false;
    return git_repository_hashfile(id, repo, full.c_str(), GIT_OBJECT_BLOB, file.path) == 0;
}

unsigned index_status(const git_diff_delta& d) {
    switch (d.status) {
        case GIT_DELTA_ADDED:
        case GIT_DELTA_COPIED: return GIT_STATUS_INDEX_NEW;
        case GIT_DELTA_DELETED: return GIT_STATUS_INDEX_DELETED;
        case GIT_DELTA_MODIFIED: return GIT_STATUS_INDEX_MODIFIED;
        case GIT_DELTA_RENAMED:
            return git_oid_equal(&d.old_file.id, &d.new_file.id) ? GIT_STATUS_INDEX_RENAMED
                                                                 : GIT_STATUS_INDEX_RENAMED | GIT_STATUS_INDEX_MODIFIED;
        case GIT_DELTA_TYPECHANGE: return GIT_STATUS_INDEX_TYPECHANGE;
        case GIT_DELTA_CONFLICTED: return GIT_STATUS_CONFLICTED;
        default: return GIT_STATUS_CURRENT;
    }
}

unsigned worktree_status(git_repository* repo, git_diff_delta& d) {
    switch (d.status) {
        case GIT_DELTA_ADDED:
        case GIT_DELTA_COPIED:
        case GIT_DELTA_UNTRACKED: return GIT_STATUS_WT_NEW;
        case GIT_DELTA_UNREADABLE: return GIT_STATUS_WT_UNREADABLE;
        case GIT_DELTA_DELETED: return GIT_STATUS_WT_DELETED;
        case GIT_DELTA_MODIFIED: return GIT_STATUS_WT_MODIFIED;
        case GIT_DELTA_IGNORED: return GIT_STATUS_IGNORED;
        case GIT_DELTA_RENAMED: {
            // A rename with other content is also a change; the working-tree side may not have
            // been hashed yet.
            if (git_oid_is_zero(&d.new_file.id) && worktree_blob_id(repo, d.new_file, &d.new_file.id))
                d.new_file.flags |= GIT_DIFF_FLAG_VALID_ID;
            return git_oid_equal(&d.old_file.id, &d.new_file.id) ? GIT_STATUS_WT_RENAMED
                                                                 : GIT_STATUS_WT_RENAMED | GIT_STATUS_WT_MODIFIED;
        }
        case GIT_DELTA_TYPECHANGE: return GIT_STATUS_WT_TYPECHANGE;
        case GIT_DELTA_CONFLICTED: return GIT_STATUS_CONFLICTED;
        default: return GIT_STATUS_CURRENT;
    }
}

std::vector<git_diff_delta*> deltas_of(git_diff* diff) {
    std::vector<git_diff_delta*> deltas;
    if (!diff) return deltas;
    size_t n = git_diff_num_deltas(diff);
    deltas.reserve(n);
    for (size_t i = 0; i < n; ++i) deltas.push_back(const_cast<git_diff_delta*>(git_diff_get_delta(diff, i)));
    return deltas;
}

// One entry per path: the HEAD-to-index delta of a path beside the working-tree delta whose index
// side is that path. With renames the entries are then ordered by the name they have now.
std::vector<git_status_entry> pair_deltas(std::vector<git_diff_delta*> staged, std::vector<git_diff_delta*> worktree,
                                          git_repository* repo, bool renames) {
    std::stable_sort(worktree.begin(), worktree.end(), [](const git_diff_delta* a, const git_diff_delta* b) {
        int c = std::strcmp(a->old_file.path, b->old_file.path);
        return c != 0 ? c < 0 : a->status < b->status;
    });
    std::vector<git_status_entry> entries;
    entries.reserve(staged.size() + worktree.size());
    size_t i = 0, j = 0;
    while (i < staged.size() || j < worktree.size()) {
        git_diff_delta* h = i < staged.size() ? staged[i] : nullptr;
        git_diff_delta* w = j < worktree.size() ? worktree[j] : nullptr;
        int c = !w ? -1 : !h ? 1 : std::strcmp(h->new_file.path, w->old_file.path);
        if (c < 0) {
            ++i;
            w = nullptr;
        } else if (c > 0) {
            ++j;
            h = nullptr;
        } else {
            ++i;
            ++j;
        }
        unsigned status = (h ? index_status(*h) : 0u) | (w ? worktree_status(repo, *w) : 0u);
        entries.push_back(git_status_entry{static_cast<git_status_t>(status), h, w});
    }
    if (renames) {
        std::stable_sort(entries.begin(), entries.end(), [](const git_status_entry& a, const git_status_entry& b) {
            const git_diff_delta* da = a.index_to_workdir ? a.index_to_workdir : a.head_to_index;
            const git_diff_delta* db = b.index_to_workdir ? b.index_to_workdir : b.head_to_index;
            if (!da || !db) return !da && db;
            return std::strcmp(da->new_file.path, db->new_file.path) < 0;
        });
    }
    return entries;
}

// Whether the walk asks the library for the ignored names too, to look again at those git lists:
// whenever untracked files are shown.
bool asks_for_ignored(git_status_show_t show, unsigned flags) {
    return show != GIT_STATUS_SHOW_INDEX_ONLY && (flags & GIT_STATUS_OPT_INCLUDE_UNTRACKED) != 0;
}

void walk_whole(StatusWalk::Data& d, git_repository* repo, git_status_show_t show, unsigned flags) {
    if (asks_for_ignored(show, flags)) flags |= GIT_STATUS_OPT_INCLUDE_IGNORED;
    git_status_options opts = GIT_STATUS_OPTIONS_INIT;
    opts.show = show;
    opts.flags = flags;
    // The index as git reads it, which the library must not read again; one that cannot be read
    // (a bare repository) is left to the library, which tells why.
    Index index;
    if (read_index_as_git(index, repo) == 0) opts.flags |= GIT_STATUS_OPT_NO_REFRESH;
    else git_error_clear();
    check(git_status_list_new(out(d.list), repo, &opts));
    size_t n = git_status_list_entrycount(d.list.get());
    d.entries.reserve(n);
    for (size_t i = 0; i < n; ++i)
        if (const git_status_entry* e = git_status_byindex(d.list.get(), i)) d.entries.push_back(*e);
}

// Whether the repository's index compares paths without letter case (core.ignorecase).
bool ignores_case(git_repository* repo) {
    Config config;
    int value = 0;
    int rc = git_repository_config_snapshot(out(config), repo);
    if (rc == 0) rc = git_config_get_bool(&value, config.get(), "core.ignorecase");
    if (rc != 0) {
        git_error_clear();
        return false;
    }
    return value != 0;
}

// What the library's comparison of a gitlink with its folder in the working tree finds, read
// through the submodule API instead: that comparison first maps every submodule of the
// repository, which walks the whole of HEAD's tree (most of a status of a large repository with
// one submodule), where one lookup reads the submodule's own entries. Nothing when the submodule
// cannot be looked up so: the library compares it then, and tells what it finds.
struct SubmoduleSide {
    bool changed = false;
    git_oid checked_out{};  // the commit its folder has checked out, when changed (zero if none)
};

std::optional<SubmoduleSide> submodule_side(git_repository* repo, const git_index_entry& entry) {
    Submodule sub;
    if (git_submodule_lookup(out(sub), repo, entry.path) != 0) {
        git_error_clear();
        return std::nullopt;
    }
    SubmoduleSide side;
    if (git_submodule_ignore(sub.get()) == GIT_SUBMODULE_IGNORE_ALL) return side;
    unsigned int status = 0;
    if (git_submodule_status(&status, repo, git_submodule_name(sub.get()), GIT_SUBMODULE_IGNORE_UNSPECIFIED) != 0) {
        git_error_clear();
        return std::nullopt;
    }
    // A folder with a repository in it: the commit it has checked out (none for an unborn branch).
    const bool checked_out = (status & GIT_SUBMODULE_STATUS_IN_WD) != 0;
    if (checked_out) {
        if (const git_oid* id = git_submodule_wd_id(sub.get())) side.checked_out = *id;
        git_error_clear();
    }
    side.changed = !GIT_SUBMODULE_STATUS_IS_WD_UNMODIFIED(status) ||
                   (checked_out && !git_oid_equal(&entry.id, &side.checked_out));
    return side;
}

// Takes out of `tracked` the gitlinks whose folder is there and compares them with
// submodule_side: a changed one becomes a delta of `d`, as the library makes it. What cannot be
// looked up stays in `tracked`.
void compare_submodules(StatusWalk::Data& d, git_repository* repo, const char* workdir, std::vector<std::string>& tracked) {
    std::erase_if(tracked, [&](const std::string& path) {
        const git_index_entry* entry = git_index_get_bypath(d.index.get(), path.c_str(), 0);
        if (!entry || entry->mode != GIT_FILEMODE_COMMIT) return false;
        struct stat st {};
        if (::lstat((std::string(workdir) + path).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
        const std::optional<SubmoduleSide> side = submodule_side(repo, *entry);
        if (!side) return false;
        if (side->changed) {
            const std::string& kept = d.folder_paths.emplace_back(path);
            git_diff_delta& delta = d.folders.emplace_back();
            delta.status = GIT_DELTA_MODIFIED;
            delta.nfiles = 2;
            delta.old_file.path = kept.c_str();
            delta.old_file.id = entry->id;
            delta.old_file.mode = GIT_FILEMODE_COMMIT;
            delta.old_file.size = entry->file_size;
            delta.old_file.id_abbrev = GIT_OID_HEXSZ;
            delta.old_file.flags = GIT_DIFF_FLAG_VALID_ID | GIT_DIFF_FLAG_EXISTS;
            delta.new_file.path = kept.c_str();
            delta.new_file.id = side->checked_out;
            delta.new_file.mode = GIT_FILEMODE_COMMIT;
            delta.new_file.id_abbrev = GIT_OID_HEXSZ;
            delta.new_file.flags = GIT_DIFF_FLAG_EXISTS | (git_oid_is_zero(&side->checked_out) ? 0u : GIT_DIFF_FLAG_VALID_ID);
        }
        return true;
    });
}

// The positions of the listing's entries that comparisons narrowed to these lists of paths look
// at: a path's own entries, and all those under it when it is a folder; and every attributes
// file, which the library may read from the index. Sorted. Nothing when they are more than a
// quarter of the index (the library's read of the whole costs little more then) or when one of
// them is a side of a conflict.
std::optional<std::vector<std::size_t>> entries_looked_at(const IndexListing& listing,
                                                          std::initializer_list<const std::vector<std::string>*> lists) {
    const std::vector<std::string_view>& paths = listing.paths;
    if (listing.offsets.size() != paths.size()) return std::nullopt;
    const std::size_t most = paths.size() / 4;
    std::vector<std::size_t> at;
    auto take = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) at.push_back(i);
    };
    for (const std::vector<std::string>* list : lists) {
        for (const std::string& path : *list) {
            const auto own = std::equal_range(paths.begin(), paths.end(), std::string_view(path));
            take(static_cast<std::size_t>(own.first - paths.begin()), static_cast<std::size_t>(own.second - paths.begin()));
            // "/" sorts just below "0": what lies under the folder ends where paths from
            // path-with-"0" begin.
            std::string folder = path + "/";
            const auto first = std::lower_bound(own.second, paths.end(), std::string_view(folder));
            folder.back() = '0';
            const auto last = std::lower_bound(first, paths.end(), std::string_view(folder));
            take(static_cast<std::size_t>(first - paths.begin()), static_cast<std::size_t>(last - paths.begin()));
            if (at.size() > most) return std::nullopt;
        }
    }
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string_view p = paths[i];
        if (p.ends_with(".gitattributes") && (p.size() == 14 || p[p.size() - 15] == '/')) at.push_back(i);
    }
    std::sort(at.begin(), at.end());
    at.erase(std::unique(at.begin(), at.end()), at.end());
    for (std::size_t i : at)
        if (listing.stats[i].stage() != 0) return std::nullopt;
    return at;
}

// The library's index holding only the listing's entries at `at`, made from the index file's own
// bytes: comparisons narrowed to the paths they came from see what a read of the whole file
// shows them, without the library making an entry of each of the others. An entry as new as the
// index file is given no time, so that the library looks into its file as it does into a racily
// clean one (it knows no time of an index it did not read). Nothing when the library refuses an
// entry.
std::optional<Index> partial_index(const IndexListing& listing, const std::vector<std::size_t>& at) {
    Index index;
    if (git_index_new(out(index)) != 0) {
        git_error_clear();
        return std::nullopt;
    }
    const std::string_view bytes = listing.bytes();
    for (std::size_t i : at) {
        const IndexEntryStat& st = listing.stats[i];
        git_index_entry entry{};
        const bool racy = std::int64_t{st.mtime_s} > listing.file_mtime_s ||
                          (std::int64_t{st.mtime_s} == listing.file_mtime_s && st.mtime_ns >= listing.file_mtime_ns);
        entry.ctime = {static_cast<std::int32_t>(st.ctime_s), st.ctime_ns};
        if (!racy) entry.mtime = {static_cast<std::int32_t>(st.mtime_s), st.mtime_ns};
        entry.dev = st.dev;
        entry.ino = st.ino;
        entry.mode = st.mode;
        entry.uid = st.uid;
        entry.gid = st.gid;
        entry.file_size = st.size;
        std::memcpy(entry.id.id, bytes.data() + listing.offsets[i] + 40, GIT_OID_RAWSZ);
        entry.flags = st.flags;
        entry.flags_extended = st.extended;
        const std::string path(listing.paths[i]);
        entry.path = path.c_str();
        if (git_index_add(index.get(), &entry) != 0) {
            git_error_clear();
            return std::nullopt;
        }
    }
    return index;
}

// From this size of the index on (some ten thousand entries), a comparison reads it through a
// handle of the walk's own, and the library's index holds only the entries compared.
constexpr std::size_t kLargeIndexBytes = std::size_t{1} << 20;

// Whether the place of a tracked file holds something git cannot store (a FIFO, a socket, a
// device): the library passes over such a thing and reports the file deleted, where git reports
// it modified. Looked at through the folders from the top without following a link, and never
// opened.
bool holds_special_file(git_repository* repo, const char* path) {
    if (!path) return false;
    auto landed = land_to_stage(repo, path);
    if (!landed || !landed->parent_exists) return false;
    struct stat st {};
    if (::fstatat(landed->parent.get(), landed->leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    return !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode);
}

const char* entry_new_path(const git_status_entry& e) {
    const git_diff_delta* d = e.index_to_workdir ? e.index_to_workdir : e.head_to_index;
    return d ? d->new_file.path : nullptr;
}

// Takes the library's ignored entries (asked for by asks_for_ignored) out of the walk's, and
// answers the names among them that are no regular file (the library judges those as git does).
std::vector<std::string> take_out_ignored(std::vector<git_status_entry>& entries) {
    std::vector<std::string> ignored;
    std::erase_if(entries, [&](git_status_entry& e) {
        if (!(e.status & GIT_STATUS_IGNORED)) return false;
        if (const git_diff_delta* w = e.index_to_workdir; w && w->new_file.path && w->new_file.mode != GIT_FILEMODE_BLOB &&
                                                          w->new_file.mode != GIT_FILEMODE_BLOB_EXECUTABLE)
            ignored.emplace_back(w->new_file.path);
        // A staged change of the same path (a deletion kept on disk, now ignored) stays.
        e.status = static_cast<git_status_t>(e.status & ~GIT_STATUS_IGNORED);
        e.index_to_workdir = nullptr;
        return e.status == GIT_STATUS_CURRENT;
    });
    return ignored;
}

// The shapes git lists otherwise than the library, mended on every way the walk is made: a FIFO
// or the like in place of a tracked file is modified, not deleted; of what the library took for
// ignored (`ignored`, with the untracked folders a narrowed walk found nothing to show in), the
// names git lists as untracked are added (git/nested_repository.hpp, untracked_among_ignored);
// and where untracked files are shown one by one, a folder the library shows as one for the
// `.git` it holds is replaced by its files when that `.git` makes no repository (an empty file,
// one naming a missing folder), as git lists them.
void mend_shapes(StatusWalk::Data& d, git_repository* repo, const std::string& path, unsigned flags,
                 const std::vector<std::string>& ignored) {
    for (git_status_entry& e : d.entries) {
        if ((e.status & GIT_STATUS_WT_DELETED) && e.index_to_workdir &&
            holds_special_file(repo, e.index_to_workdir->old_file.path))
            e.status = static_cast<git_status_t>((e.status & ~GIT_STATUS_WT_DELETED) | GIT_STATUS_WT_MODIFIED);
    }
    const bool each_file = (flags & GIT_STATUS_OPT_RECURSE_UNTRACKED_DIRS) != 0;
    std::vector<std::string> listed = untracked_among_ignored(repo, path, ignored, each_file);
    const char* workdir = git_repository_workdir(repo);
    if (each_file && workdir) {
        std::erase_if(d.entries, [&](const git_status_entry& e) {
            if (e.status != GIT_STATUS_WT_NEW || !e.index_to_workdir || !e.index_to_workdir->new_file.path) return false;
            const std::string_view p = e.index_to_workdir->new_file.path;
            if (!p.ends_with('/') || is_nested_repository(workdir + std::string(p))) return false;
            for (std::string& inside : untracked_paths_in(repo, std::string(p))) listed.push_back(std::move(inside));
            return true;
        });
    }
    if (listed.empty()) return;
    // In the library's order: by path, without letter case where the index folds it.
    const bool fold_case = ignores_case(repo);
    auto before = [fold_case](const char* a, const char* b) {
        return (fold_case ? ::strcasecmp(a, b) : std::strcmp(a, b)) < 0;
    };
    for (const std::string& name : listed) {
        const std::string& kept = d.folder_paths.emplace_back(name);
        git_diff_delta& delta = d.folders.emplace_back();
        delta.status = GIT_DELTA_UNTRACKED;
        delta.nfiles = 1;
        delta.old_file.path = kept.c_str();
        delta.new_file.path = kept.c_str();
        delta.new_file.mode = kept.ends_with('/') ? GIT_FILEMODE_TREE : GIT_FILEMODE_BLOB;
        // A staged change of the same path keeps its entry, which gains the untracked side.
        auto same = std::find_if(d.entries.begin(), d.entries.end(), [&](const git_status_entry& e) {
            const char* p = entry_new_path(e);
            return !e.index_to_workdir && p && kept == p;
        });
        if (same != d.entries.end()) {
            same->status = static_cast<git_status_t>(same->status | GIT_STATUS_WT_NEW);
            same->index_to_workdir = &delta;
            continue;
        }
        auto at = std::find_if(d.entries.begin(), d.entries.end(), [&](const git_status_entry& e) {
            const char* p = entry_new_path(e);
            return p && before(kept.c_str(), p);
        });
        d.entries.insert(at, git_status_entry{GIT_STATUS_WT_NEW, nullptr, &delta});
    }
}

}  // namespace

StatusWalk walk_status(const std::string& path, git_repository* repo, git_status_show_t show, unsigned flags,
                       const StatusWalkOptions& options) {
    StatusWalk walk;
    StatusWalk::Data& d = *walk.data_;
    // HEAD's side of a large index, read on a pool thread while the scan goes on (which uses no
    // handle): waited for before anything else uses the caller's handle, and before leaving.
    struct HeadSide {
        std::optional<HeadTree> head;
        std::optional<std::vector<std::string>> unsettled;
    };
    std::future<HeadSide> head_read;
    struct Await {
        std::future<HeadSide>& read;
        ~Await() {
            if (read.valid()) read.wait();
        }
    } await_head{head_read};
    auto whole = [&] {
        if (head_read.valid()) head_read.wait();
        d = StatusWalk::Data{};
        walk_whole(d, repo, show, flags);
        const std::vector<std::string> ignored = take_out_ignored(d.entries);
        confirm_filtered_changes(repo, d.entries);
        leave_out_skipped_worktree(repo, d.entries, d.folders);
        mend_shapes(d, repo, path, flags, ignored);
        return std::move(walk);
    };
    const char* workdir = git_repository_workdir(repo);
    // Letter case folded, other options, no working tree: libgit2's own walk.
    if (options.library_only || (flags & ~kNarrowFlags) != 0 || !workdir || git_repository_is_bare(repo) ||
        ignores_case(repo)) {
        return whole();
    }
    // No index file (nothing was ever added), or one this reader does not know: the same.
    std::optional<IndexListing> listing = read_index_listing(std::string(git_repository_path(repo)) + "index");
    if (!listing) return whole();

    const bool head_side = show != GIT_STATUS_SHOW_WORKDIR_ONLY;
    // A large index is compared through a handle of the walk's own, whose library reads objects
    // from the packs through our reader, and whose index holds only the entries the comparisons
    // look at, made from the listing; where they are too many, the library reads the whole file.
    const bool large = options.as_large || listing->bytes().size() >= kLargeIndexBytes;
    std::optional<WorktreeCandidates> candidates;
    if (show != GIT_STATUS_SHOW_INDEX_ONLY) {
        const std::optional<UntrackedCache> cache =
            (flags & GIT_STATUS_OPT_RECURSE_UNTRACKED_DIRS) ? std::nullopt : trusted_untracked_cache(repo, workdir, *listing);
        if (head_side && large) {
            try {
                head_read = rt::spawn_blocking([repo, &listing] {
                    HeadSide side;
                    side.head.emplace(repo);
                    side.unsettled = unsettled_paths(repo, *listing, *side.head);
                    return side;
                });
            } catch (const std::system_error&) {
                // No thread to be had: read below.
            }
        }
        candidates = worktree_candidates(workdir, *listing, options.threads, cache ? &*cache : nullptr);
        if (!candidates) return whole();
    }
    std::optional<HeadTree> head;
    std::optional<std::vector<std::string>> unsettled;  // none: HEAD and the index compared whole
    if (head_read.valid()) {
        HeadSide side = head_read.get();
        head = std::move(side.head);
        unsettled = std::move(side.unsettled);
    } else if (head_side) {
        head.emplace(repo);
        unsettled = unsettled_paths(repo, *listing, *head);
    }
    const bool compare_head = head_side && (!unsettled || !unsettled->empty());
    const bool compare_worktree = candidates && !candidates->empty();
    // The handle the comparisons go through.
    git_repository* lib = repo;
    if (compare_head || compare_worktree) {
        std::optional<Index> partial;
        // Comparing HEAD with the whole index needs all of it.
        if (large && (!compare_head || unsettled)) {
            static const std::vector<std::string> kNone;
            const bool w = compare_worktree;
            if (auto at = entries_looked_at(*listing, {w ? &candidates->tracked : &kNone, w ? &candidates->untracked : &kNone,
                                                       w ? &candidates->folders : &kNone, unsettled ? &*unsettled : &kNone}))
                partial = partial_index(*listing, *at);
        }
        if (partial) {
            d.library = open_repo(path);
            lib = d.library.get();
            read_packs_first(lib);
            // The handle's own index: what the library reads of the index through it (attributes,
            // submodules) comes from the same entries.
            check(git_repository_set_index(lib, partial->get()));
            d.index = std::move(*partial);
        } else {
            // The library's read of the index must be of the file the scan read; else it changed
            // meanwhile, and libgit2 walks the whole of it.
            if (large) {
                d.library = open_repo(path);
                lib = d.library.get();
                read_packs_first(lib);
            }
            check(git_repository_index(out(d.index), lib));
            check(git_index_read(d.index.get(), false));
            const git_oid* checksum = git_index_checksum(d.index.get());
            if (!checksum || std::memcmp(listing->checksum.data(), checksum->id, listing->checksum.size()) != 0) return whole();
        }
        unskip_present_files(repo, d.index.get());
    }
    std::vector<char*> list;
    // What the library takes for ignored, looked at again once the entries are made.
    const bool ask_ignored = asks_for_ignored(show, flags);
    std::vector<std::string> left_out;
    if (compare_head) {
        git_diff_options opts = status_diff_options(flags);
        if (unsettled) opts = narrowed(opts, *unsettled, list);
        check(git_diff_tree_to_index(out(d.head_to_index), lib, head->get(lib), d.index.get(), &opts));
        if (flags & GIT_STATUS_OPT_RENAMES_HEAD_TO_INDEX) {
            git_diff_find_options find = status_find_options();
            check(git_diff_find_similar(d.head_to_index.get(), &find));
        }
    }
    if (compare_worktree) {
        // libgit2 1.5 passes over an untracked file or folder that its list of paths names below
        // a tracked folder, unless it is told to look inside untracked folders; and a status that
        // shows an untracked folder as one entry must not look inside it. So without that option
        // the tracked files are compared as asked, the untracked files with the option, and each
        // untracked folder is looked into only to tell whether it holds anything to show.
        const bool recurse = (flags & GIT_STATUS_OPT_RECURSE_UNTRACKED_DIRS) != 0;
        compare_submodules(d, lib, workdir, candidates->tracked);
        auto compare = [&](std::vector<std::string>& paths, unsigned with, bool ignored = true) {
            Diff diff;
            git_diff_options opts = narrowed(status_diff_options(with), paths, list);
            if (ignored && ask_ignored) opts.flags |= GIT_DIFF_INCLUDE_IGNORED;
            check(git_diff_index_to_workdir(out(diff), lib, d.index.get(), &opts));
            return diff;
        };
        auto add = [&](Diff diff) {
            if (!d.index_to_workdir) d.index_to_workdir = std::move(diff);
            else check(git_diff_merge(d.index_to_workdir.get(), diff.get()));
        };
        if (recurse) {
            std::vector<std::string> all = std::move(candidates->tracked);
            for (auto* more : {&candidates->untracked, &candidates->folders})
                all.insert(all.end(), std::make_move_iterator(more->begin()), std::make_move_iterator(more->end()));
            // An empty list would compare every path.
            if (!all.empty()) add(compare(all, flags));
        } else {
            if (!candidates->tracked.empty()) add(compare(candidates->tracked, flags));
            if (!candidates->untracked.empty()) add(compare(candidates->untracked, flags | GIT_STATUS_OPT_RECURSE_UNTRACKED_DIRS));
            if (!candidates->folders.empty()) {
                const Diff inside = compare(candidates->folders, flags | GIT_STATUS_OPT_RECURSE_UNTRACKED_DIRS, false);
                const std::set<std::string_view> folders(candidates->folders.begin(), candidates->folders.end());
                std::set<std::string_view> shown;
                for (const git_diff_delta* delta : deltas_of(inside.get())) {
                    if (delta->status != GIT_DELTA_UNTRACKED || !delta->new_file.path) continue;
                    // The folder of the list the file is in: none of them is inside another.
                    const std::string_view p = delta->new_file.path;
                    for (std::size_t slash = p.find('/'); slash != std::string_view::npos; slash = p.find('/', slash + 1)) {
                        if (const auto it = folders.find(p.substr(0, slash)); it != folders.end()) {
                            shown.insert(*it);
                            break;
                        }
                    }
                }
                // A folder with nothing to show may still hold what git lists.
                for (const std::string& folder : candidates->folders)
                    if (!shown.contains(folder)) left_out.push_back(folder);
                for (std::string_view folder : shown) {
                    const std::string& path = d.folder_paths.emplace_back(std::string(folder) + "/");
                    git_diff_delta& delta = d.folders.emplace_back();
                    delta.status = GIT_DELTA_UNTRACKED;
                    delta.nfiles = 1;
                    delta.old_file.path = path.c_str();
                    delta.new_file.path = path.c_str();
                    delta.new_file.mode = GIT_FILEMODE_TREE;
                }
            }
        }
        if (d.index_to_workdir && (flags & GIT_STATUS_OPT_RENAMES_INDEX_TO_WORKDIR)) {
            git_diff_find_options find = status_find_options();
            check(git_diff_find_similar(d.index_to_workdir.get(), &find));
        }
    }
    std::vector<git_diff_delta*> worktree = deltas_of(d.index_to_workdir.get());
    for (git_diff_delta& folder : d.folders) worktree.push_back(&folder);
    d.entries = pair_deltas(deltas_of(d.head_to_index.get()), std::move(worktree), lib,
                            (flags & (GIT_STATUS_OPT_RENAMES_HEAD_TO_INDEX | GIT_STATUS_OPT_RENAMES_INDEX_TO_WORKDIR)) != 0);
    std::vector<std::string> ignored = take_out_ignored(d.entries);
    ignored.insert(ignored.end(), std::make_move_iterator(left_out.begin()), std::make_move_iterator(left_out.end()));
    confirm_filtered_changes(lib, d.entries);
    // Through the handle whose index the comparisons read (its skip-worktree bits already as git
    // reads them): the caller's handle would read the whole index again.
    leave_out_skipped_worktree(lib, d.entries, d.folders);
    mend_shapes(d, repo, path, flags, ignored);
    return walk;
}

namespace {

std::uint32_t to_u32(size_t n) { return n > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(n); }

struct Head {
    std::optional<std::string> branch;
    bool detached = false;
    std::optional<git_oid> commit;
};

Head read_head(git_repository* repo) {
    Head head;
    Reference ref;
    int rc = git_repository_head(out(ref), repo);
    if (rc == 0) {
        head.detached = git_repository_head_detached(repo) == 1;
        head.branch = utf8_text(git_reference_shorthand(ref.get()));
        if (const git_oid* target = git_reference_target(ref.get())) head.commit = *target;
        return head;
    }
    if (rc != GIT_EUNBORNBRANCH && rc != GIT_ENOTFOUND) throw_git(rc);
    // An unborn branch: the name HEAD points at, read without resolving it.
    Reference symbolic;
    if (git_reference_lookup(out(symbolic), repo, "HEAD") == 0) {
        if (auto target = utf8_text(git_reference_symbolic_target(symbolic.get()))) {
            std::string name = *target;
            constexpr std::string_view prefix = "refs/heads/";
            for (size_t at = name.find(prefix); at != std::string::npos; at = name.find(prefix, at))
                name.erase(at, prefix.size());
            head.branch = std::move(name);
        }
    }
    return head;
}

// The counts of one status walk over both sides: each path is one entry there, a conflicted path
// once however many sides report it.
DirtyCounts count_dirty(const std::string& path, git_repository* repo) {
    // Untracked folders are one entry each and ignored files are left out, so a large untracked
    // tree costs one entry.
    StatusWalk walk = walk_status(path, repo, GIT_STATUS_SHOW_INDEX_AND_WORKDIR,
                                  GIT_STATUS_OPT_INCLUDE_UNTRACKED | GIT_STATUS_OPT_RENAMES_HEAD_TO_INDEX |
                                      GIT_STATUS_OPT_RENAMES_INDEX_TO_WORKDIR);
    DirtyCounts counts;
    std::vector<std::string> conflicts;
    for (const git_status_entry& e : walk.entries()) {
        const unsigned s = e.status;
        if (only_intent_to_add(repo, e)) {
            ++counts.unstaged;  // nothing of it is staged (git/file_status.hpp)
            continue;
        }
        if (s & kIndexBits) ++counts.staged;
        if (s & kWorktreeBits) ++counts.unstaged;
        if (s & GIT_STATUS_WT_NEW) ++counts.untracked;
        if (s & GIT_STATUS_CONFLICTED) {
            const git_diff_delta* d = e.head_to_index ? e.head_to_index : e.index_to_workdir;
            conflicts.emplace_back(d && d->old_file.path ? d->old_file.path : "");
        }
    }
    std::sort(conflicts.begin(), conflicts.end());
    counts.conflicted = to_u32(std::unique(conflicts.begin(), conflicts.end()) - conflicts.begin());
    return counts;
}

struct Tracking {
    std::optional<std::string> upstream;
    std::uint32_t ahead = 0;
    std::uint32_t behind = 0;
};

Tracking read_tracking(git_repository* repo, const git_oid& head_commit) {
    Tracking t;
    Reference head;
    if (git_repository_head(out(head), repo) != 0) {
        git_error_clear();
        return t;
    }
    // A detached HEAD follows no branch, whatever branch is named "HEAD"; a HEAD on a symbolic
    // branch follows the branch it leads to, as git resolves it.
    const char* full = git_reference_name(head.get());
    if (git_repository_head_detached(repo) == 1 || !full || !std::string_view(full).starts_with(kHeads)) {
        git_error_clear();
        return t;
    }
    // The branch list's reader of upstreams, which reads the settings as git does and names the
    // upstream as git shortens it, without the library's lookup of the remote (which keeps
    // memory for good for every configuration entry, git/remote_list.hpp).
    Config config;
    if (git_repository_config_snapshot(out(config), repo) != 0) {
        git_error_clear();
        return t;
    }
    UpstreamReader reader(repo, config.get());
    BranchInfo info;
    reader.read_upstream(full, &head_commit, info);
    t.upstream = std::move(info.upstream);
    t.ahead = info.ahead;
    t.behind = info.behind;
    return t;
}

std::optional<CommitInfo> read_last_commit(git_repository* repo, const git_oid& id) {
    Commit commit;
    if (git_commit_lookup(out(commit), repo, &id) != 0) return std::nullopt;
    return commit_info(commit.get());
}

// The host of a remote URL: the scp-like form (user "@" host ":" path) first, then the URL's
// own host; "unknown" when neither names one.
std::string remote_host(std::string_view url) {
    if (url.find("://") == std::string_view::npos) {
        size_t colon = url.find(':');
        if (colon != std::string_view::npos) {
            std::string_view before = url.substr(0, colon);
            size_t at = before.rfind('@');
            if (at != std::string_view::npos) return std::string(before.substr(at + 1));
        }
    }
    if (auto parsed = url::parse(url); parsed && parsed->host && !parsed->host->empty()) return *parsed->host;
    return "unknown";
}

std::vector<RemoteInfo> read_remotes(git_repository* repo) {
    auto names = list_remotes(repo);
    if (!names) check(-1);
    std::vector<RemoteInfo> remotes;
    if (names->empty()) return remotes;
    // The URLs as a lookup of each remote gives them, read without it (git/remote_list.hpp).
    Config config;
    check(git_repository_config_snapshot(out(config), repo));
    const auto rewrites = url_rewrites(config.get());
    for (const auto& raw : *names) {
        auto name = utf8_text(raw.c_str());
        if (!name) continue;
        int valid = 0;
        if (git_remote_name_is_valid(&valid, name->c_str()) != 0 || !valid) {
            git_error_clear();
            continue;
        }
        // A remote with a push URL alone is listed with no URL, as its lookup gives it.
        const std::string fetch_url = remote_fetch_url(config.get(), rewrites, *name).value_or("");
        std::string url = strip_url_credentials(fetch_url);
        std::string host = remote_host(url);
        remotes.push_back(RemoteInfo{std::move(*name), std::move(url), std::move(host)});
    }
    return remotes;
}

std::optional<std::int64_t> file_mtime(const char* folder) {
    if (!folder) return std::nullopt;
    std::filesystem::path file = std::filesystem::path(folder) / "FETCH_HEAD";
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return std::nullopt;
    return static_cast<std::int64_t>(st.st_mtim.tv_sec);
}

// When FETCH_HEAD was last written: in the Git folder, else in the common folder of a linked
// working tree; nothing when neither has one or the time lies before 1970.
std::optional<std::int64_t> last_fetched_time(git_repository* repo) {
    auto t = file_mtime(git_repository_path(repo));
    if (!t) t = file_mtime(git_repository_commondir(repo));
    if (t && *t < 0) return std::nullopt;
    return t;
}

// What the views say of the repository's shape: a shallow clone, a sparse checkout.
void read_repository_shape(git_repository* repo, RepoStatus& status) {
    if (git_repository_is_shallow(repo) == 1) status.shallow = true;
    git_error_clear();
    // `git sparse-checkout` keeps its patterns in the work tree's Git folder: without them no
    // configuration needs reading (most repositories).
    struct stat st {};
    const char* git_dir = git_repository_path(repo);
    if (git_dir && ::stat((std::string(git_dir) + "info/sparse-checkout").c_str(), &st) == 0 && sparse_checkout_on(repo))
        status.sparse_checkout = true;
}

// Everything of the summary but the counts of the walk.
RepoStatus read_rest(git_repository* repo) {
    RepoStatus part;
    const Head head = read_head(repo);
    part.branch = head.branch;
    part.detached = head.detached;
    if (head.commit) {
        Tracking t = read_tracking(repo, *head.commit);
        part.upstream = std::move(t.upstream);
        part.ahead = t.ahead;
        part.behind = t.behind;
        part.last_commit = read_last_commit(repo, *head.commit);
    }
    part.remotes = read_remotes(repo);
    part.stashes = stash_count(repo);
    part.last_fetched = last_fetched_time(repo);
    return part;
}

// An index of this size holds some thousand entries: from there on, the walk takes longer than
// reading the rest of the summary on a thread of its own costs.
constexpr off_t kAlongsideIndexBytes = 64 * 1024;

}  // namespace

std::optional<std::string> last_path_name(std::string_view path) {
    std::string_view last;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t slash = path.find('/', pos);
        if (slash == std::string_view::npos) slash = path.size();
        std::string_view part = path.substr(pos, slash - pos);
        if (!part.empty() && part != ".") last = part;
        pos = slash + 1;
    }
    if (last.empty() || last == "..") return std::nullopt;
    if (!utf8::is_valid(last)) return std::nullopt;
    return std::string(last);
}

std::string repo_display_name(std::string_view path) { return last_path_name(path).value_or("?"); }

RepoStatus repo_status_summary(const std::string& path) {
    Repository repo = open_repo(path);
    RepoStatus status;
    status.path = path;
    status.name = repo_display_name(path);

    // The status walk is the long part of the summary in a repository of many files: it runs
    // here, while a pool thread with a repository handle of its own reads the rest. In a small
    // one, handing that over and opening the repository again cost more than the walk, and the
    // rest is read here after it.
    struct stat index {};
    const bool alongside = ::stat((std::string(git_repository_path(repo.get())) + "index").c_str(), &index) == 0 &&
                           index.st_size >= kAlongsideIndexBytes;
    std::future<RepoStatus> rest;
    if (alongside) rest = rt::spawn_blocking([path] {
        Repository own = open_repo(path);
        return read_rest(own.get());
    });
    std::exception_ptr walk_failure;
    try {
        status.dirty = count_dirty(path, repo.get());
    } catch (...) {
        walk_failure = std::current_exception();
    }
    // The thread's work is always waited for; a failure of the rest is the one told, as it is
    // met first when the parts are read in turn.
    RepoStatus part = alongside ? rest.get() : read_rest(repo.get());
    if (walk_failure) std::rethrow_exception(walk_failure);
    status.branch = std::move(part.branch);
    status.detached = part.detached;
    status.upstream = std::move(part.upstream);
    status.ahead = part.ahead;
    status.behind = part.behind;
    status.last_commit = std::move(part.last_commit);
    status.remotes = std::move(part.remotes);
    status.stashes = part.stashes;
    status.last_fetched = part.last_fetched;
    read_repository_shape(repo.get(), status);
    return status;
}

}  // namespace qm::git
