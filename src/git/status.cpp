#include "git/status.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <iterator>
#include <map>
#include <thread>
#include <vector>

#include <git2/sys/repository.h>

#include "core/error/app_error.hpp"
#include "core/platform/handle.hpp"
#include "git/filter_drivers.hpp"
#include "git/index_file.hpp"
#include "git/libgit2.hpp"
#include "git/status_walk.hpp"
#include "git/remote_list.hpp"
#include "core/platform/url.hpp"
#include "core/platform/utf8.hpp"

namespace qm::git {

// ---- The status walk -----------------------------------------------------------------------
//
// libgit2 walks the index against the working tree on one thread, and on a large working tree
// that walk (an lstat and some bookkeeping per file) is most of the time of a status. Above a size
// the walk is split instead: disjoint sets of paths, each walked on its own thread and repository
// handle without rename detection, merged into one diff, and renames found once over the whole,
// with the options libgit2's status uses. The entries are then paired the way libgit2 pairs them,
// so both roads give the same list.
//
// Reading a large index is the other long part, so the split reads it once and every thread's
// handle is given that one. HEAD against the index, beside the working-tree side, looks only where
// the index's cache-tree does not already say that a folder holds HEAD's tree.

struct StatusWalk::Data {
    StatusList list;               // the walk when libgit2 does it all
    std::vector<Repository> repos;  // the split's own handles: the merged diff still points at one
    Index index;                   // the split's one read of the index, shared by its handles
                                   // (freed once the threads are done with it)
    Diff head_to_index;
    Diff index_to_workdir;
    std::vector<git_status_entry> entries;
    std::vector<std::future<void>> releases;  // handles being freed; waited for when the walk goes
};

StatusWalk::StatusWalk() : data_(std::make_unique<Data>()) {}
StatusWalk::StatusWalk(StatusWalk&&) noexcept = default;
StatusWalk& StatusWalk::operator=(StatusWalk&&) noexcept = default;
StatusWalk::~StatusWalk() = default;
const std::vector<git_status_entry>& StatusWalk::entries() const { return data_->entries; }

namespace {

constexpr unsigned kSplitFlags = GIT_STATUS_OPT_INCLUDE_UNTRACKED | GIT_STATUS_OPT_RECURSE_UNTRACKED_DIRS |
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

// The names in one working-tree folder, as paths from the top (`prefix` ends in "/" or is empty).
// A folder that cannot be read adds nothing: its tracked entries still come from the index, and a
// unit that is not expanded is walked whole by libgit2.
void add_folder_names(const std::string& workdir, const std::string& prefix, std::map<std::string, size_t>& units) {
    std::string folder = workdir + prefix;
    platform::Dir dir(::opendir(folder.c_str()));
    if (!dir) return;
    while (const dirent* d = ::readdir(dir.get())) {
        if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) continue;
        units.try_emplace(prefix + d->d_name, 0);
    }
}

// The tracked paths below `prefix` counted by the unit (file or folder) right below it.
void add_tracked_names(const std::vector<std::string_view>& tracked, const std::string& prefix,
                       std::map<std::string, size_t>& units) {
    auto it = std::lower_bound(tracked.begin(), tracked.end(), std::string_view(prefix));
    // The paths of one unit follow each other: they are counted first and added once.
    std::string_view unit;
    size_t count = 0;
    auto add = [&] {
        if (count) units[std::string(unit)] += count;
    };
    for (; it != tracked.end() && it->starts_with(prefix); ++it) {
        std::string_view rest = it->substr(prefix.size());
        std::string_view own = it->substr(0, prefix.size() + std::min(rest.find('/'), rest.size()));
        if (own != unit) {
            add();
            unit = own;
            count = 0;
        }
        ++count;
    }
    add();
}

bool is_real_folder(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

using PathSets = std::vector<std::vector<std::string>>;

// Disjoint sets of literal paths that together cover every path of the working tree and the
// index (`tracked`, sorted bytewise), of about equal numbers of tracked files. A folder too heavy
// for one set is replaced by its own entries, so one big folder does not keep one thread busy.
PathSets split_paths(const std::string& workdir, const std::vector<std::string_view>& tracked, unsigned groups) {
    std::map<std::string, size_t> units;  // path -> tracked entries at or below it
    add_tracked_names(tracked, "", units);
    add_folder_names(workdir, "", units);
    const size_t total = tracked.size() + units.size();
    const size_t heavy = std::max<size_t>(total / (size_t{groups} * 4), 1);
    std::vector<std::string> kept;  // heavy units that are no folder on disk: walked whole
    for (int round = 0; round < 256; ++round) {
        auto top = units.end();
        for (auto it = units.begin(); it != units.end(); ++it)
            if (it->second > heavy && (top == units.end() || it->second > top->second)) top = it;
        if (top == units.end()) break;
        std::string unit = top->first;
        units.erase(top);
        if (!is_real_folder(workdir + unit)) {
            kept.push_back(std::move(unit));
            continue;
        }
        add_tracked_names(tracked, unit + "/", units);
        add_folder_names(workdir, unit + "/", units);
    }
    for (auto& unit : kept) units.emplace(std::move(unit), heavy);

    size_t sum = 0;
    for (const auto& [unit, weight] : units) sum += weight + 1;
    PathSets sets(1);
    size_t done = 0;
    for (auto& [unit, weight] : units) {
        if (!sets.back().empty() && done * groups >= sum * sets.size()) sets.emplace_back();
        sets.back().push_back(unit);
        done += weight + 1;
    }
    if (sets.back().empty()) sets.pop_back();
    return sets;
}

struct WalkPart {
    Repository repo;
    Diff diff;  // none when there was no set for this part
};

// The index file's own listing of its paths and cache-tree, read beside the library's read of
// it, and the sets of paths made from that listing.
struct Listed {
    std::shared_ptr<const IndexListing> listing;  // none when the file could not be listed
    PathSets sets;                                // none when the listing is too short to split
};

// The index of one walk, read once and shared by every thread of it, its listing, and the sets of
// paths the working-tree side is split into. The index and the sets are handed over once; none
// (a null index, no sets) when the walk ended early.
struct SplitPlan {
    std::shared_future<git_index*> index;
    std::shared_future<Listed> listed;
    std::shared_future<PathSets> sets;
};

// The index against the working tree for the `part`-th set of paths alone, on a handle of its
// own that is opened while the index is read and the sets are made.
WalkPart walk_part(const std::string& path, const SplitPlan& plan, unsigned part_no, unsigned flags) {
    WalkPart part;
    part.repo = open_repo(path);
    git_index* index = plan.index.get();
    const PathSets& all = plan.sets.get();
    if (!index || part_no >= all.size()) return part;
    // Given the walk's index, the handle never reads the file again for what it looks up.
    check(git_repository_set_index(part.repo.get(), index));
    std::vector<char*> list;
    list.reserve(all[part_no].size());
    for (const auto& p : all[part_no]) list.push_back(const_cast<char*>(p.c_str()));
    git_diff_options opts = status_diff_options(flags);
    // Literal paths: a name with wildcard characters is still only that name.
    opts.flags |= GIT_DIFF_DISABLE_PATHSPEC_MATCH;
    opts.pathspec = {list.data(), list.size()};
    check(git_diff_index_to_workdir(out(part.diff), part.repo.get(), index, &opts));
    return part;
}

// The paths where HEAD and the index can differ, told by the index's cache-tree: a folder whose
// cached tree is HEAD's tree of that folder holds exactly HEAD's entries and is passed over
// whole, without reading it. Each path is a file or a whole folder that has to be compared.
class UnsettledPaths {
public:
    UnsettledPaths(git_repository* repo, git_index* index, const CacheTree& cache)
        : repo_(repo), index_(index), cache_(cache), count_(git_index_entrycount(index)) {}

    std::vector<std::string> from_top(const git_tree* head) {
        visit(0, head, "");
        std::sort(paths_.begin(), paths_.end());
        paths_.erase(std::unique(paths_.begin(), paths_.end()), paths_.end());
        return std::move(paths_);
    }

private:
    // The folder at `prefix` ("" or ending in "/"), its cache-tree node `at` and HEAD's tree of it.
    void visit(std::size_t at, const git_tree* tree, const std::string& prefix) {
        const CacheTreeNode& node = cache_.nodes[at];
        if (node.id && std::memcmp(node.id->data(), git_tree_id(tree)->id, node.id->size()) == 0) return;
        std::map<std::string_view, std::size_t> subs;
        for (std::size_t child : node.children) subs.emplace(cache_.nodes[child].name, child);
        // A folder on both sides is looked into; anything else of HEAD's is compared whole.
        std::vector<std::string_view> visited;
        for (size_t i = 0, n = git_tree_entrycount(tree); i < n; ++i) {
            const git_tree_entry* e = git_tree_entry_byindex(tree, i);
            std::string_view name = git_tree_entry_name(e);
            auto sub = subs.find(name);
            if (git_tree_entry_type(e) == GIT_OBJECT_TREE && sub != subs.end()) {
                visited.push_back(name);
                const auto& cached = cache_.nodes[sub->second].id;
                if (cached && std::memcmp(cached->data(), git_tree_entry_id(e)->id, cached->size()) == 0) continue;
                Tree subtree;
                check(git_tree_lookup(out(subtree), repo_, git_tree_entry_id(e)));
                visit(sub->second, subtree.get(), prefix + std::string(name) + "/");
            } else {
                paths_.push_back(prefix + std::string(name));
            }
        }
        std::sort(visited.begin(), visited.end());
        // The index's entries of the folder: a file, or a folder that was not looked into.
        size_t pos = 0;
        if (!prefix.empty() && git_index_find_prefix(&pos, index_, prefix.c_str()) != 0) {
            git_error_clear();
            return;
        }
        std::string_view last;
        for (; pos < count_; ++pos) {
            std::string_view path = git_index_get_byindex(index_, pos)->path;
            if (!path.starts_with(prefix)) break;
            std::string_view rest = path.substr(prefix.size());
            const size_t slash = rest.find('/');
            std::string_view unit = path.substr(0, prefix.size() + std::min(slash, rest.size()));
            if (unit == last) continue;
            last = unit;
            if (slash != std::string_view::npos &&
                std::binary_search(visited.begin(), visited.end(), rest.substr(0, slash)))
                continue;
            paths_.emplace_back(unit);
        }
    }

    git_repository* repo_;
    git_index* index_;
    const CacheTree& cache_;
    const size_t count_;
    std::vector<std::string> paths_;
};

// The paths where HEAD's tree `head` and the index can differ; nothing when the index keeps no
// cache-tree that can be trusted for what was read into `index` (none, or `listing` was read from
// other contents of the file). Conflicts leave their folders without a cached tree in Git, yet
// any other writer might not: an index with conflicts is compared whole.
std::optional<std::vector<std::string>> unsettled_paths(git_repository* repo, git_index* index,
                                                        const IndexListing* listing, const git_tree* head) {
    const git_oid* checksum = git_index_checksum(index);
    if (!head || !listing || !listing->cache_tree || listing->cache_tree->nodes.empty() || !checksum ||
        std::memcmp(listing->checksum.data(), checksum->id, listing->checksum.size()) != 0 ||
        git_index_has_conflicts(index))
        return std::nullopt;
    // A cached top that covers some other number of entries was not made from this index.
    const CacheTreeNode& top = listing->cache_tree->nodes.front();
    if (!top.name.empty() || (top.id && top.entries != static_cast<std::int64_t>(git_index_entrycount(index))))
        return std::nullopt;
    return UnsettledPaths(repo, index, *listing->cache_tree).from_top(head);
}

// HEAD against the index, on a handle of its own; an unborn branch compares the index with
// nothing.
WalkPart walk_head_side(const std::string& path, const SplitPlan& plan, unsigned flags) {
    WalkPart part;
    part.repo = open_repo(path);
    git_index* index = plan.index.get();
    if (!index) return part;
    check(git_repository_set_index(part.repo.get(), index));
    Object head;
    Reference ref;
    int rc = git_repository_head(out(ref), part.repo.get());
    if (rc == 0) rc = git_reference_peel(out(head), ref.get(), GIT_OBJECT_TREE);
    if (rc < 0 && rc != GIT_ENOTFOUND && rc != GIT_EUNBORNBRANCH) throw_git(rc);
    auto* tree = reinterpret_cast<git_tree*>(head.get());
    git_diff_options opts = status_diff_options(flags);
    // Only where the cache-tree leaves HEAD and the index in doubt; where it leaves none, there
    // is no staged change and so no diff.
    std::optional<std::vector<std::string>> unsettled =
        unsettled_paths(part.repo.get(), index, plan.listed.get().listing.get(), tree);
    if (unsettled && unsettled->empty()) return part;
    std::vector<char*> list;
    if (unsettled) {
        for (auto& p : *unsettled) list.push_back(p.data());
        opts.flags |= GIT_DIFF_DISABLE_PATHSPEC_MATCH;
        opts.pathspec = {list.data(), list.size()};
    }
    check(git_diff_tree_to_index(out(part.diff), part.repo.get(), tree, index, &opts));
    if (flags & GIT_STATUS_OPT_RENAMES_HEAD_TO_INDEX) {
        git_diff_find_options find = status_find_options();
        check(git_diff_find_similar(part.diff.get(), &find));
    }
    return part;
}

// The number of entries the index file says it holds (its header), without reading the rest;
// 0 when there is no readable index.
size_t index_file_entries(git_repository* repo) {
    std::string file = std::string(git_repository_path(repo)) + "index";
    unsigned char header[12];
    platform::File f(std::fopen(file.c_str(), "rb"));
    if (!f) return 0;
    size_t got = std::fread(header, 1, sizeof header, f.get());
    if (got != sizeof header || std::memcmp(header, "DIRC", 4) != 0) return 0;
    return (size_t{header[8]} << 24) | (size_t{header[9]} << 16) | (size_t{header[10]} << 8) | size_t{header[11]};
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
std::vector<git_status_entry> pair_deltas(git_diff* head_to_index, git_diff* index_to_workdir, git_repository* repo,
                                          bool renames) {
    std::vector<git_diff_delta*> staged = deltas_of(head_to_index);
    std::vector<git_diff_delta*> worktree = deltas_of(index_to_workdir);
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

void walk_whole(StatusWalk::Data& d, git_repository* repo, git_status_show_t show, unsigned flags) {
    git_status_options opts = GIT_STATUS_OPTIONS_INIT;
    opts.show = show;
    opts.flags = flags;
    check(git_status_list_new(out(d.list), repo, &opts));
    size_t n = git_status_list_entrycount(d.list.get());
    d.entries.reserve(n);
    for (size_t i = 0; i < n; ++i)
        if (const git_status_entry* e = git_status_byindex(d.list.get(), i)) d.entries.push_back(*e);
}

}  // namespace

StatusWalk walk_status(const std::string& path, git_repository* repo, git_status_show_t show, unsigned flags,
                       const StatusSplit& split) {
    StatusWalk walk;
    StatusWalk::Data& d = *walk.data_;
    const char* workdir = git_repository_workdir(repo);
    if (show == GIT_STATUS_SHOW_INDEX_ONLY || (flags & ~kSplitFlags) != 0 || !workdir || git_repository_is_bare(repo) ||
        index_file_entries(repo) < split.min_entries) {
        walk_whole(d, repo, show, flags);
        confirm_filtered_changes(repo, d.entries);
        return walk;
    }

    // The threads start at once and open their handles while this thread reads the index, the
    // only read of it in the walk: they share it. Whatever happens here, they are handed an index
    // and a list (none when this thread leaves early) before the futures wait for them, and each
    // future hands its exception back here.
    const unsigned groups = split.groups ? split.groups : std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
    std::promise<git_index*> index_promise;
    std::promise<PathSets> sets_promise;
    // The listing is read and split while the library reads the same file on this thread: the
    // sets are ready when the index is, and are used when both reads saw the same file.
    std::shared_future<Listed> listed =
        std::async(std::launch::async, [file = std::string(git_repository_path(repo)) + "index", workdir, groups,
                                        min = split.min_entries] {
            Listed l;
            if (auto listing = read_index_listing(file)) {
                if (listing->paths.size() >= min) l.sets = split_paths(workdir, listing->paths, groups);
                l.listing = std::make_shared<const IndexListing>(std::move(*listing));
            }
            return l;
        }).share();
    const SplitPlan plan{index_promise.get_future().share(), listed, sets_promise.get_future().share()};
    // Declared before the handover, so that leaving early hands everything over before waiting.
    std::vector<std::future<WalkPart>> parts;
    std::future<WalkPart> head_side;
    struct Handover {
        std::promise<git_index*>& index;
        std::promise<PathSets>& sets;
        bool index_given = false;
        bool sets_given = false;
        void give(git_index* value) {
            index.set_value(value);
            index_given = true;
        }
        void give(PathSets value) {
            sets.set_value(std::move(value));
            sets_given = true;
        }
        ~Handover() {
            if (!index_given) index.set_value(nullptr);
            if (!sets_given) sets.set_value({});
        }
    } handover{index_promise, sets_promise};
    parts.reserve(groups);
    // HEAD against the index takes about as long as the split working-tree side: it runs beside
    // it on a handle of its own.
    if (show != GIT_STATUS_SHOW_WORKDIR_ONLY)
        head_side = std::async(std::launch::async, [&path, plan, flags] { return walk_head_side(path, plan, flags); });
    for (unsigned i = 0; i < groups; ++i)
        parts.push_back(std::async(std::launch::async, [&path, plan, i, flags] { return walk_part(path, plan, i, flags); }));

    // The shared index comes from a handle of the walk's own: a handle that shares it is its
    // owner for a while, and the caller's handle keeps an index of its own.
    Repository base = open_repo(path);
    check(git_repository_index(out(d.index), base.get()));
    d.repos.push_back(std::move(base));
    const size_t n = git_index_entrycount(d.index.get());
    // The entries are sorted on first access; done here, the threads only ever read them.
    git_index_get_byindex(d.index.get(), 0);
    handover.give(d.index.get());
    PathSets own_sets;
    if (n >= split.min_entries && (git_index_caps(d.index.get()) & GIT_INDEX_CAPABILITY_IGNORE_CASE) == 0) {
        const Listed& l = listed.get();
        const git_oid* checksum = git_index_checksum(d.index.get());
        if (l.listing && checksum && l.listing->paths.size() == n &&
            std::memcmp(l.listing->checksum.data(), checksum->id, l.listing->checksum.size()) == 0) {
            own_sets = l.sets;
        } else {
            // The file changed between the two reads: the sets come from the library's read.
            std::vector<std::string_view> tracked;
            tracked.reserve(n);
            for (size_t i = 0; i < n; ++i) tracked.emplace_back(git_index_get_byindex(d.index.get(), i)->path);
            own_sets = split_paths(workdir, tracked, groups);
        }
    }
    const bool splits = !own_sets.empty();
    handover.give(std::move(own_sets));
    // Nothing to split (an index that shrank meanwhile, or an empty index and working tree) is
    // libgit2's own walk: an empty list of paths would mean every path.
    if (!splits) {
        for (auto& future : parts) future.get();
        if (head_side.valid()) head_side.get();
        walk_whole(d, repo, show, flags);
        confirm_filtered_changes(repo, d.entries);
        return walk;
    }

    if (head_side.valid()) {
        WalkPart part = head_side.get();
        d.head_to_index = std::move(part.diff);
        d.repos.push_back(std::move(part.repo));
    }

    for (auto& future : parts) {
        WalkPart part = future.get();
        if (part.diff && !d.index_to_workdir) {
            d.index_to_workdir = std::move(part.diff);
            d.repos.push_back(std::move(part.repo));
            continue;
        }
        if (part.diff) check(git_diff_merge(d.index_to_workdir.get(), part.diff.get()));
        // A merged (or idle) part is no longer needed; its handle and diff are freed on threads
        // of their own, beside the rename search.
        d.releases.push_back(std::async(std::launch::async, [gone = std::move(part)]() mutable { gone = {}; }));
    }
    // Every thread is done with the index, and the deltas hold copies of what they took from it:
    // the kept handles let go of it, and it is freed beside the rest of the work.
    for (const Repository& kept : d.repos) check(git_repository_set_index(kept.get(), nullptr));
    d.releases.push_back(std::async(std::launch::async, [gone = std::move(d.index)]() mutable { gone = {}; }));
    if (flags & GIT_STATUS_OPT_RENAMES_INDEX_TO_WORKDIR) {
        git_diff_find_options find = status_find_options();
        check(git_diff_find_similar(d.index_to_workdir.get(), &find));
    }
    d.entries = pair_deltas(d.head_to_index.get(), d.index_to_workdir.get(), repo,
                            (flags & (GIT_STATUS_OPT_RENAMES_HEAD_TO_INDEX | GIT_STATUS_OPT_RENAMES_INDEX_TO_WORKDIR)) != 0);
    confirm_filtered_changes(repo, d.entries);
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

// One side of the status walk: HEAD against the index, or the index against the working tree.
// Each kind of count belongs to one side alone (a conflict shows on both), so the two sides can
// be walked at the same time on their own repository handles and added up, which is what keeps
// the summary of a large working tree close to the time of the working-tree walk alone.
struct SideCounts {
    DirtyCounts counts;
    std::vector<std::string> conflicts;  // sorted paths, so the two sides' lists can be merged
};

SideCounts count_side(const std::string& path, git_repository* repo, git_status_show_t show) {
    // Untracked folders are one entry each and ignored files are left out, so a large untracked
    // tree costs one entry.
    StatusWalk walk = walk_status(path, repo, show,
                                  GIT_STATUS_OPT_INCLUDE_UNTRACKED | GIT_STATUS_OPT_RENAMES_HEAD_TO_INDEX |
                                      GIT_STATUS_OPT_RENAMES_INDEX_TO_WORKDIR);
    SideCounts side;
    for (const git_status_entry& entry : walk.entries()) {
        const git_status_entry* e = &entry;
        unsigned s = e->status;
        if (s & kIndexBits) ++side.counts.staged;
        if (s & kWorktreeBits) ++side.counts.unstaged;
        if (s & GIT_STATUS_WT_NEW) ++side.counts.untracked;
        if (s & GIT_STATUS_CONFLICTED) {
            const git_diff_delta* d = e->head_to_index ? e->head_to_index : e->index_to_workdir;
            side.conflicts.emplace_back(d && d->old_file.path ? d->old_file.path : "");
        }
    }
    std::sort(side.conflicts.begin(), side.conflicts.end());
    return side;
}

// The counts of one status walk of index and working tree, from its two sides.
DirtyCounts add_sides(const SideCounts& index, const SideCounts& workdir) {
    DirtyCounts counts;
    counts.staged = index.counts.staged;
    counts.unstaged = workdir.counts.unstaged;
    counts.untracked = workdir.counts.untracked;
    // A conflicted path is one entry however many sides report it.
    std::vector<std::string> conflicts;
    std::set_union(index.conflicts.begin(), index.conflicts.end(), workdir.conflicts.begin(),
                   workdir.conflicts.end(), std::back_inserter(conflicts));
    counts.conflicted = to_u32(conflicts.size());
    return counts;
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

// The counts of one walk over both sides: each path is one entry there.
DirtyCounts both_sides(const SideCounts& both) {
    DirtyCounts counts = both.counts;
    counts.conflicted = to_u32(both.conflicts.size());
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
    if (git_repository_head(out(head), repo) != 0) return t;
    auto name = utf8_text(git_reference_shorthand(head.get()));
    if (!name) return t;
    // A detached HEAD's short name is "HEAD", which names no local branch.
    Reference branch;
    if (git_branch_lookup(out(branch), repo, name->c_str(), GIT_BRANCH_LOCAL) != 0) return t;
    Reference upstream;
    if (git_branch_upstream(out(upstream), branch.get()) != 0) return t;
    const char* upstream_name = nullptr;
    if (git_branch_name(&upstream_name, upstream.get()) == 0) t.upstream = utf8_text(upstream_name);
    const git_oid* target = git_reference_target(upstream.get());
    if (!target) return t;
    size_t ahead = 0, behind = 0;
    check(git_graph_ahead_behind(&ahead, &behind, repo, &head_commit, target));
    t.ahead = to_u32(ahead);
    t.behind = to_u32(behind);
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
    for (const auto& raw : *names) {
        auto name = utf8_text(raw.c_str());
        if (!name) continue;
        Remote remote;
        if (git_remote_lookup(out(remote), repo, name->c_str()) != 0) continue;
        std::string url = strip_url_credentials(text_or_empty(git_remote_url(remote.get())));
        std::string host = remote_host(url);
        remotes.push_back(RemoteInfo{std::move(*name), std::move(url), std::move(host)});
    }
    return remotes;
}

std::uint32_t count_stashes(const std::string& path) {
    // The stash walk needs a repository of its own.
    Repository repo = open_repo(path);
    std::uint32_t count = 0;
    auto each = [](size_t, const char*, const git_oid*, void* payload) -> int {
        auto* n = static_cast<std::uint32_t*>(payload);
        if (*n < UINT32_MAX) ++*n;
        return 0;
    };
    check(git_stash_foreach(repo.get(), each, &count));
    return count;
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

    // The working-tree side of the status walk is the long part of the summary: it runs on a
    // thread with a repository handle of its own while this one does the rest. The future hands
    // its exception back here, and leaving early waits for it. A large index is walked on both
    // sides at once: that walk is spread over threads, HEAD's side among them, and reads the
    // index once for all of them (unless the index ignores letter case, which the split does not
    // handle: then libgit2 would walk both sides on one thread).
    const bool large = index_file_entries(repo.get()) >= StatusSplit{}.min_entries && !ignores_case(repo.get());
    auto workdir = std::async(std::launch::async, [&path, large] {
        Repository own = open_repo(path);
        return count_side(path, own.get(), large ? GIT_STATUS_SHOW_INDEX_AND_WORKDIR : GIT_STATUS_SHOW_WORKDIR_ONLY);
    });

    Head head = read_head(repo.get());
    status.branch = head.branch;
    status.detached = head.detached;

    SideCounts index;
    if (!large) index = count_side(path, repo.get(), GIT_STATUS_SHOW_INDEX_ONLY);

    if (head.commit) {
        Tracking t = read_tracking(repo.get(), *head.commit);
        status.upstream = std::move(t.upstream);
        status.ahead = t.ahead;
        status.behind = t.behind;
        status.last_commit = read_last_commit(repo.get(), *head.commit);
    }

    status.remotes = read_remotes(repo.get());
    status.stashes = count_stashes(path);
    status.last_fetched = last_fetched_time(repo.get());
    status.dirty = large ? both_sides(workdir.get()) : add_sides(index, workdir.get());
    return status;
}

}  // namespace qm::git
