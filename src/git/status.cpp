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
#include "git/libgit2.hpp"
#include "git/status_walk.hpp"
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

struct StatusWalk::Data {
    StatusList list;               // the walk when libgit2 does it all
    std::vector<Repository> repos;  // the split's own handles: the merged diff still points at one
    Index index;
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
    for (; it != tracked.end() && it->starts_with(prefix); ++it) {
        std::string_view rest = it->substr(prefix.size());
        ++units[prefix + std::string(rest.substr(0, rest.find('/')))];
    }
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

// The index against the working tree for the `part`-th set of paths alone, on a handle of its
// own whose index is read while the sets are made.
WalkPart walk_part(const std::string& path, const std::shared_future<PathSets>& sets, unsigned part_no,
                   unsigned flags) {
    WalkPart part;
    part.repo = open_repo(path);
    Index index;
    check(git_repository_index(out(index), part.repo.get()));
    const PathSets& all = sets.get();
    if (part_no >= all.size()) return part;
    std::vector<char*> list;
    list.reserve(all[part_no].size());
    for (const auto& p : all[part_no]) list.push_back(const_cast<char*>(p.c_str()));
    git_diff_options opts = status_diff_options(flags);
    // Literal paths: a name with wildcard characters is still only that name.
    opts.flags |= GIT_DIFF_DISABLE_PATHSPEC_MATCH;
    opts.pathspec = {list.data(), list.size()};
    check(git_diff_index_to_workdir(out(part.diff), part.repo.get(), index.get(), &opts));
    return part;
}

// HEAD against the index, on a handle of its own; an unborn branch compares the index with
// nothing.
WalkPart walk_head_side(const std::string& path, unsigned flags) {
    WalkPart part;
    part.repo = open_repo(path);
    Index index;
    check(git_repository_index(out(index), part.repo.get()));
    Object head;
    Reference ref;
    int rc = git_repository_head(out(ref), part.repo.get());
    if (rc == 0) rc = git_reference_peel(out(head), ref.get(), GIT_OBJECT_TREE);
    if (rc < 0 && rc != GIT_ENOTFOUND && rc != GIT_EUNBORNBRANCH) throw_git(rc);
    git_diff_options opts = status_diff_options(flags);
    check(git_diff_tree_to_index(out(part.diff), part.repo.get(), reinterpret_cast<git_tree*>(head.get()), index.get(),
                                 &opts));
    if (flags & GIT_STATUS_OPT_RENAMES_HEAD_TO_INDEX) {
        git_diff_find_options find = status_find_options();
        check(git_diff_find_similar(part.diff.get(), &find));
    }
    // The finished diff needs the index no more: it is freed here rather than with the walk.
    index.reset();
    check(git_repository_set_index(part.repo.get(), nullptr));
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

    // The threads start at once, so that each reads the index for its own handle while this
    // thread reads it for the split; they wait for their paths. Whatever happens here, they are
    // handed a list (empty when this thread leaves early) before the futures wait for them, and
    // each future hands its exception back here.
    const unsigned groups = split.groups ? split.groups : std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
    std::promise<PathSets> sets_promise;
    std::shared_future<PathSets> sets = sets_promise.get_future().share();
    std::vector<std::future<WalkPart>> parts;
    struct Handover {
        std::promise<PathSets>& promise;
        bool done = false;
        void give(PathSets value) {
            promise.set_value(std::move(value));
            done = true;
        }
        ~Handover() {
            if (!done) promise.set_value({});
        }
    } handover{sets_promise};
    parts.reserve(groups);
    // HEAD against the index takes about as long as the split working-tree side: it runs beside
    // it on a handle of its own.
    std::future<WalkPart> head_side;
    if (show != GIT_STATUS_SHOW_WORKDIR_ONLY)
        head_side = std::async(std::launch::async, [&path, flags] { return walk_head_side(path, flags); });
    for (unsigned i = 0; i < groups; ++i)
        parts.push_back(std::async(std::launch::async, [&path, sets, i, flags] { return walk_part(path, sets, i, flags); }));

    check(git_repository_index(out(d.index), repo));
    check(git_index_read(d.index.get(), 0));
    PathSets own_sets;
    if (git_index_entrycount(d.index.get()) >= split.min_entries &&
        (git_index_caps(d.index.get()) & GIT_INDEX_CAPABILITY_IGNORE_CASE) == 0) {
        std::vector<std::string_view> tracked;
        size_t n = git_index_entrycount(d.index.get());
        tracked.reserve(n);
        for (size_t i = 0; i < n; ++i) tracked.emplace_back(git_index_get_byindex(d.index.get(), i)->path);
        own_sets = split_paths(workdir, tracked, groups);
    }
    const bool splits = !own_sets.empty();
    handover.give(std::move(own_sets));
    // Nothing to split (an index that shrank meanwhile, or an empty index and working tree) is
    // libgit2's own walk: an empty list of paths would mean every path.
    if (!splits) {
        for (auto& future : parts) future.get();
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
        // A merged (or idle) part is no longer needed; freeing its handle and the index it read
        // is work of the same size as reading it, so it is done on threads of their own.
        d.releases.push_back(std::async(std::launch::async, [gone = std::move(part)]() mutable { gone = {}; }));
    }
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
    StrArray names;
    check(git_remote_list(names.get(), repo));
    std::vector<RemoteInfo> remotes;
    for (size_t i = 0; i < names.array.count; ++i) {
        auto name = utf8_text(names.array.strings[i]);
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
    // its exception back here, and leaving early waits for it.
    auto workdir = std::async(std::launch::async, [&path] {
        Repository own = open_repo(path);
        return count_side(path, own.get(), GIT_STATUS_SHOW_WORKDIR_ONLY);
    });

    Head head = read_head(repo.get());
    status.branch = head.branch;
    status.detached = head.detached;

    SideCounts index = count_side(path, repo.get(), GIT_STATUS_SHOW_INDEX_ONLY);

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
    status.dirty = add_sides(index, workdir.get());
    return status;
}

}  // namespace qm::git
