#include "git/status.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <future>
#include <iterator>
#include <vector>

#include "error/app_error.hpp"
#include "git/libgit2.hpp"
#include "platform/url.hpp"
#include "platform/utf8.hpp"

namespace qm::git {
namespace {

constexpr unsigned kIndexBits =
    GIT_STATUS_INDEX_NEW | GIT_STATUS_INDEX_MODIFIED | GIT_STATUS_INDEX_DELETED | GIT_STATUS_INDEX_RENAMED |
    GIT_STATUS_INDEX_TYPECHANGE;
// An untracked (new) or unreadable file is no working-tree change of a tracked file.
constexpr unsigned kWorktreeBits =
    GIT_STATUS_WT_MODIFIED | GIT_STATUS_WT_DELETED | GIT_STATUS_WT_TYPECHANGE | GIT_STATUS_WT_RENAMED;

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

SideCounts count_side(git_repository* repo, git_status_show_t show) {
    git_status_options opts = GIT_STATUS_OPTIONS_INIT;
    opts.show = show;
    // Untracked folders are one entry each and ignored files are left out, so a large untracked
    // tree costs one entry.
    opts.flags = GIT_STATUS_OPT_INCLUDE_UNTRACKED | GIT_STATUS_OPT_RENAMES_HEAD_TO_INDEX |
                 GIT_STATUS_OPT_RENAMES_INDEX_TO_WORKDIR;
    StatusList list;
    check(git_status_list_new(out(list), repo, &opts));
    SideCounts side;
    size_t n = git_status_list_entrycount(list.get());
    for (size_t i = 0; i < n; ++i) {
        const git_status_entry* e = git_status_byindex(list.get(), i);
        if (!e) continue;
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
        return count_side(own.get(), GIT_STATUS_SHOW_WORKDIR_ONLY);
    });

    Head head = read_head(repo.get());
    status.branch = head.branch;
    status.detached = head.detached;

    SideCounts index = count_side(repo.get(), GIT_STATUS_SHOW_INDEX_ONLY);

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
