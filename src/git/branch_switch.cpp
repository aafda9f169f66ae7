#include "git/branch_switch.hpp"

#include <algorithm>
#include <ctime>
#include <functional>
#include <map>
#include <set>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "git/filter_drivers.hpp"
#include "git/libgit2.hpp"
#include "git/locked_index.hpp"
#include "git/runner.hpp"
#include "git/stash_through_git.hpp"
#include "git/verify_path.hpp"
#include "git/worktree_writer.hpp"

namespace qm::git {
namespace {

constexpr std::string_view kEmptyTree = "4b825dc642cb6eb9a060e54bf8d69288fbee4904";

struct SwitchFailure {
    bool blocked = false;  // local edits or untracked files are in the way
    std::string message;
};

// One stage-0 index entry, kept apart from the library's index, which the switch rewrites.
struct Entry {
    std::string path;
    git_index_entry entry{};
};

std::vector<Entry> stage_zero_entries(git_index* index) {
    std::vector<Entry> entries;
    const std::size_t n = git_index_entrycount(index);
    entries.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const git_index_entry* e = git_index_get_byindex(index, i);
        if (!e || git_index_entry_stage(e) != 0) continue;
        entries.push_back({e->path, *e});
    }
    for (Entry& e : entries) e.entry.path = e.path.c_str();
    return entries;
}

bool config_flag(git_repository* repo, const char* key) {
    Config config;
    if (git_repository_config_snapshot(out(config), repo) != 0) {
        git_error_clear();
        return false;
    }
    int value = 0;
    if (git_config_get_bool(&value, config.get(), key) != 0) git_error_clear();
    return value != 0;
}

// git's words for local edits in the way of a two-tree read.
bool edits_in_the_way(std::string_view said) {
    return said.find("not uptodate") != std::string_view::npos ||
           said.find("would be overwritten") != std::string_view::npos;
}

// The first file under the work-tree folder `folder` that the switch would lose: one the index
// does not track and the ignore rules do not cover. Walked through the writer, no link followed.
std::optional<std::string> untracked_under(git_repository* repo, WorktreeWriter& look, const std::string& folder,
                                           const std::set<std::string>& tracked) {
    for (const std::string& name : look.names_in(folder)) {
        const std::string path = folder + "/" + name;
        const WorktreeWriter::Found f = look.look(path);
        if (f.kind == WorktreeWriter::Kind::Folder) {
            if (auto found = untracked_under(repo, look, path, tracked)) return found;
            continue;
        }
        if (f.kind == WorktreeWriter::Kind::Missing || tracked.contains(path)) continue;
        int ignored = 0;
        if (git_ignore_path_is_ignored(&ignored, repo, path.c_str()) != 0) git_error_clear();
        if (!ignored) return path;
    }
    return std::nullopt;
}

// Whether what stands at a new path of the switch may be replaced: nothing, an ignored file, a
// file holding exactly the bytes the branch would write, or a folder holding nothing but files
// the switch takes away. A file or link standing where one of the path's folders belongs may go
// only when the index tracks it (the switch removes it).
bool may_replace(git_repository* repo, WorktreeWriter& look, const Entry& e, const std::set<std::string>& tracked,
                 std::string& in_the_way) {
    const WorktreeWriter::Found f = look.look(e.path);
    if (!f.blocked_at.empty()) {
        if (tracked.contains(f.blocked_at)) return true;
        in_the_way = f.blocked_at;
        return false;
    }
    switch (f.kind) {
        case WorktreeWriter::Kind::Missing: return true;
        case WorktreeWriter::Kind::Folder:
            if (e.entry.mode == GIT_FILEMODE_COMMIT) return true;
            if (auto lost = untracked_under(repo, look, e.path, tracked)) {
                in_the_way = *lost;
                return false;
            }
            return true;
        default: break;
    }
    int ignored = 0;
    if (git_ignore_path_is_ignored(&ignored, repo, e.path.c_str()) != 0) git_error_clear();
    if (ignored) return true;
    if (f.kind == WorktreeWriter::Kind::File && e.entry.mode != GIT_FILEMODE_LINK &&
        static_cast<std::uint64_t>(f.st.st_size) < (std::uint64_t{64} << 20)) {
        if (auto bytes = look.read_file(e.path); bytes && *bytes == look.work_tree_bytes(e.path, e.entry.id)) return true;
    }
    in_the_way = e.path;
    return false;
}

// The switch itself, all under the index lock: `git read-tree -m` from HEAD's tree (the empty tree
// on an unborn branch) to the branch's gives the switched index (local edits that fit are carried
// over, those that do not refuse it), the new paths are checked for untracked files in the way,
// and the writer then removes what the branch lacks and writes what it changes, before the index
// records it all and HEAD moves. A sparse checkout is switched by `git read-tree -m -u`, which
// knows its patterns. A refused switch is returned and changes nothing; other failures throw.
std::optional<SwitchFailure> try_switch(const std::string& path, const std::string& local) {
    Repository repo = open_repo(path);
    const char* workdir_text = git_repository_workdir(repo.get());
    if (!workdir_text) throw AppError::git("cannot switch branches in a repository without a work tree");
    const std::string workdir = workdir_text;
    const std::string refname = "refs/heads/" + local;
    std::string from(kEmptyTree);
    {
        Object head_tree;
        if (git_revparse_single(out(head_tree), repo.get(), "HEAD^{tree}") == 0)
            from = oid_hex(git_object_id(head_tree.get()));
        git_error_clear();
    }
    LockedIndex index(repo.get());
    // read-tree trusts the index's record of each file's time and size, which may be stale.
    refresh_index_through_git(workdir, index.lock());
    check(git_index_read(index.get(), 1));
    const std::vector<Entry> before = stage_zero_entries(index.get());

    const bool sparse = config_flag(repo.get(), "core.sparseCheckout");
    std::vector<std::string> args{"read-tree", "-m"};
    if (sparse) args.push_back("-u");
    args.insert(args.end(), {from, refname});
    const GitOutput run = run_git(workdir, args, {.index_file = index.lock().index_file()});
    if (run.exit_code != 0) {
        std::string_view why = utf8::trim_white_space(run.stderr);
        if (why.starts_with("error: ")) why.remove_prefix(7);
        return SwitchFailure{edits_in_the_way(why), std::string(why.empty() ? "git read-tree failed" : why)};
    }
    if (!sparse) {
        check(git_index_read(index.get(), 1));
        const std::vector<Entry> after = stage_zero_entries(index.get());
        std::set<std::string> tracked;
        std::map<std::string_view, const Entry*> old;
        for (const Entry& e : before) {
            tracked.insert(e.path);
            old.emplace(e.path, &e);
        }
        std::set<std::string_view> kept;
        std::vector<const Entry*> writes;
        for (const Entry& e : after) {
            kept.insert(e.path);
            auto it = old.find(e.path);
            if (it != old.end() && it->second->entry.mode == e.entry.mode && git_oid_equal(&it->second->entry.id, &e.entry.id))
                continue;  // the same on both sides: the file, and any edit of it, stays as it is
            if (e.entry.flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE) continue;
            writes.push_back(&e);
        }
        std::vector<std::string> removals;
        for (const Entry& e : before) {
            if (!kept.contains(e.path) && !(e.entry.flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE))
                removals.push_back(e.path);
        }

        {
            WorktreeWriter look(repo.get());
            std::vector<std::string> in_the_way;
            for (const Entry* e : writes) {
                if (old.contains(e->path)) continue;  // tracked: git found it up to date
                std::string blocked;
                if (!may_replace(repo.get(), look, *e, tracked, blocked)) in_the_way.push_back(blocked);
            }
            if (!in_the_way.empty()) {
                std::sort(in_the_way.begin(), in_the_way.end());
                in_the_way.erase(std::unique(in_the_way.begin(), in_the_way.end()), in_the_way.end());
                std::string list;
                for (const std::string& p : in_the_way) list += (list.empty() ? "" : ", ") + p;
                return SwitchFailure{true, "untracked working tree files would be overwritten by checkout: " + list};
            }
        }

        // The attribute files first: they decide how the files after them are converted.
        std::stable_partition(writes.begin(), writes.end(), [](const Entry* e) {
            return e->path == ".gitattributes" || e->path.ends_with("/.gitattributes");
        });
        WorktreeWriter writer(repo.get());
        for (const std::string& p : removals) writer.remove(p);
        for (const Entry* e : writes) {
            const struct stat st = writer.write(e->entry);
            record_written(index.get(), e->entry, st);
        }
        index.save();
    }
    index.commit();
    check(git_repository_set_head(repo.get(), refname.c_str()));
    return std::nullopt;
}

std::string utc_minute_now() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M UTC", &tm);
    return buf;
}

// A branch whose tree holds a path Git refuses (a spelling of ".git" on NTFS or HFS+) is not
// switched to, whatever the platform, as Git refuses it: before anything is set aside.
void refuse_invalid_paths(const std::string& path, const std::string& local) {
    Repository repo = open_repo(path);
    Object target;
    check(git_revparse_single(out(target), repo.get(), ("refs/heads/" + local + "^{tree}").c_str()));
    git_tree* tree = object_as<git_tree>(target.get());
    if (!tree) return;
    if (std::string bad = first_invalid_path(tree); !bad.empty())
        throw AppError::git(fmt::format("invalid path '{}'", bad));
}

// Saves every local edit, untracked files included, as a stash with `message`, as `git stash push
// --include-untracked` saves it (git/stash_through_git.hpp). Throws Other "auto-stash failed: {}".
void stash_edits(const std::string& path, const std::string& message) {
    try {
        stash_through_git(path, message, true);
    } catch (const AppError& e) {
        throw AppError::other("auto-stash failed: " + e.text());
    }
}

}  // namespace

std::optional<std::string> switch_setting_edits_aside(const std::string& path, const std::string& local) {
    refuse_invalid_paths(path, local);
    std::optional<SwitchFailure> failure = try_switch(path, local);
    if (!failure) return std::nullopt;
    if (!failure->blocked) throw AppError::git(failure->message);

    const std::string message = fmt::format("Set aside before switching to {} ({})", local, utc_minute_now());
    stash_edits(path, message);
    failure = try_switch(path, local);
    if (failure) {
        throw AppError::other(fmt::format(
            "The switch still failed after your edits were set aside ({}). They are safe in the stash list as: {}",
            failure->message, message));
    }
    return message;
}

}  // namespace qm::git
