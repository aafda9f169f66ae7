#include "git/log.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <future>
#include <map>
#include <optional>
#include <span>
#include <thread>

#include "core/error/app_error.hpp"
#include "git/libgit2.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/utf8.hpp"

namespace qm::git {
namespace {

bool lower_contains(const char* text, const std::string& lowered_query) {
    if (lowered_query.empty()) return false;
    return utf8::ascii_lower(text_or_empty(text)).find(lowered_query) != std::string::npos;
}

// Pushes HEAD onto a fresh walk; false when the branch is unborn (nothing to walk).
bool push_head(git_repository* repo, git_revwalk* walk) {
    int rc = git_revwalk_push_head(walk);
    if (rc == 0) return true;
    if (rc == GIT_EUNBORNBRANCH || rc == GIT_ENOTFOUND) return false;
    // libgit2 1.5 reports HEAD's missing branch as a plain error, so ask about HEAD itself: a
    // repository without commits has an empty history, not a broken one.
    std::string failure = last_error_message(rc);
    if (git_repository_head_unborn(repo) == 1) return false;
    throw AppError::git(std::move(failure));
}

bool commit_message_matches(git_commit* commit, const std::string& q) {
    return lower_contains(git_commit_summary(commit), q) || lower_contains(git_commit_message(commit), q);
}

bool commit_author_matches(const git_commit* commit, const std::string& q) {
    const git_signature* author = git_commit_author(commit);
    if (!author) return false;
    return lower_contains(author->name, q) || lower_contains(author->email, q);
}

bool commit_oid_matches(const git_commit* commit, const std::string& q) {
    return !q.empty() && oid_hex(git_commit_id(commit)).starts_with(q);
}

// Whether a path changed by the commit against its first parent (the empty tree for a root
// commit) contains the query. Submodule pointer moves are not looked at.
bool commit_touches_path(git_repository* repo, const git_commit* commit, const std::string& q) {
    if (q.empty()) return false;
    Tree tree;
    if (git_commit_tree(out(tree), commit) != 0) return false;
    Tree parent_tree;
    if (git_commit_parentcount(commit) > 0) {
        Commit parent;
        if (git_commit_parent(out(parent), commit, 0) == 0) {
            if (git_commit_tree(out(parent_tree), parent.get()) != 0) parent_tree.reset();
        }
    }
    git_diff_options opts = GIT_DIFF_OPTIONS_INIT;
    opts.flags |= GIT_DIFF_IGNORE_SUBMODULES;
    Diff diff;
    if (git_diff_tree_to_tree(out(diff), repo, parent_tree.get(), tree.get(), &opts) != 0) return false;
    const size_t n = git_diff_num_deltas(diff.get());
    for (size_t i = 0; i < n; ++i) {
        const git_diff_delta* d = git_diff_get_delta(diff.get(), i);
        if (!d) continue;
        if (lower_contains(d->new_file.path, q) || lower_contains(d->old_file.path, q)) return true;
    }
    return false;
}

bool search_matches(LogSearchMode mode, git_repository* repo, git_commit* commit, const std::string& q) {
    switch (mode) {
        case LogSearchMode::message: return commit_message_matches(commit, q);
        case LogSearchMode::author: return commit_author_matches(commit, q);
        case LogSearchMode::file: return commit_touches_path(repo, commit, q);
        case LogSearchMode::oid: return commit_oid_matches(commit, q);
        case LogSearchMode::all:
            return commit_message_matches(commit, q) || commit_author_matches(commit, q) ||
                   commit_oid_matches(commit, q) || commit_touches_path(repo, commit, q);
    }
    return false;
}

// A path reduced to its components, so that "a//b/" and "a/b" compare equal; a leading "/" stays
// significant.
std::string path_components(std::string_view p) {
    std::string key;
    if (!p.empty() && p.front() == '/') key.push_back('/');
    size_t pos = 0;
    while (pos < p.size()) {
        size_t slash = p.find('/', pos);
        if (slash == std::string_view::npos) slash = p.size();
        std::string_view part = p.substr(pos, slash - pos);
        if (!part.empty()) {
            if (!key.empty() && key.back() != '/') key += '/';
            key += part;
        }
        pos = slash + 1;
    }
    return key;
}

bool same_path(const char* delta_path, std::string_view file, const std::string& file_key) {
    if (!delta_path) return false;
    std::string_view p(delta_path);
    return p == file || path_components(p) == file_key;
}

ChangeKind change_kind_of(git_delta_t status) {
    switch (status) {
        case GIT_DELTA_ADDED: return ChangeKind::added;
        case GIT_DELTA_DELETED: return ChangeKind::deleted;
        case GIT_DELTA_RENAMED: return ChangeKind::renamed;
        case GIT_DELTA_COPIED: return ChangeKind::copied;
        default: return ChangeKind::modified;
    }
}

// The entry a path names in a tree: what two trees are compared by before anything is diffed.
struct PathEntry {
    bool found = false;
    git_oid id{};
    git_filemode_t mode = GIT_FILEMODE_UNREADABLE;
};

// Whether the path names the same thing in both trees (the same content and mode, or nothing in
// either). Then no comparison of the two trees can touch the path: a rename or copy starts from a
// deleted or changed file and ends at an added or changed one.
bool same_entry(const PathEntry& a, const PathEntry& b) {
    if (a.found != b.found) return false;
    return !a.found || (git_oid_equal(&a.id, &b.id) && a.mode == b.mode);
}

// A file's content changed in place, regular file on both sides: the one delta the diff of this
// path alone would give is "modified". Other kinds (links, submodules, folders, a file turning into
// another kind) are left to the diff.
bool plainly_edited(const PathEntry& a, const PathEntry& b) {
    auto regular = [](git_filemode_t m) { return m == GIT_FILEMODE_BLOB || m == GIT_FILEMODE_BLOB_EXECUTABLE; };
    return a.found && b.found && regular(a.mode) && regular(b.mode) && !git_oid_equal(&a.id, &b.id);
}

struct OidLess {
    bool operator()(const git_oid& a, const git_oid& b) const noexcept { return git_oid_cmp(&a, &b) < 0; }
};

// Finds a path's entry in trees, remembering the answer for every tree on the way. A commit's
// parent is mostly the next commit of the walk and most commits leave the path's folders alone, so
// each tree is read once per walk instead of once for every comparison it takes part in; a root
// tree of a large repository is costly to read.
class PathEntries {
public:
    // `key` as path_components gives it: only a leading "/" makes an empty name, which no tree
    // holds.
    PathEntries(git_repository* repo, std::string_view key) : repo_(repo) {
        for (size_t pos = 0; !key.empty() && key.front() != '/' && pos <= key.size();) {
            const size_t slash = std::min(key.find('/', pos), key.size());
            parts_.emplace_back(key.substr(pos, slash - pos));
            pos = slash + 1;
        }
        seen_.resize(parts_.size());
    }

    // The entry under the root tree `root`; nothing when that tree cannot be read.
    std::optional<PathEntry> at(const git_oid& root) {
        if (parts_.empty()) return PathEntry{};
        if (auto it = seen_[0].find(root); it != seen_[0].end()) return it->second;
        Tree tree;
        if (git_tree_lookup(out(tree), repo_, &root) != 0) return std::nullopt;
        PathEntry entry = inside(tree.get(), 0);
        seen_[0].emplace(root, entry);
        return entry;
    }

    // Looks the path up in the commits that a walk from HEAD in the library's unsorted order
    // (newest first, read as it goes) meets, until `stop` is set; a commit that cannot be read is
    // passed over, as is everything when the walk cannot start.
    void look_ahead(const std::atomic<bool>& stop) {
        if (parts_.empty()) return;
        Revwalk walk;
        if (git_revwalk_new(out(walk), repo_) != 0) return;
        if (git_revwalk_push_head(walk.get()) != 0) return;
        git_oid id;
        while (!stop.load(std::memory_order_acquire) && git_revwalk_next(&id, walk.get()) == 0) learn(id);
    }

    // Whether the entry under the root tree `root` is known without reading anything.
    bool knows(const git_oid& root) const { return parts_.empty() || seen_[0].contains(root); }

    // Looks the path up under the trees of the commits `ids` (those that can be read).
    void look_up(std::span<const git_oid> ids) {
        for (const git_oid& id : ids) learn(id);
    }

    // What was learned, per depth by tree id, to be handed to another finder of the same path.
    using Known = std::vector<std::map<git_oid, PathEntry, OidLess>>;
    Known release() && { return std::move(seen_); }
    void adopt(Known&& other) {
        for (size_t depth = 0; depth < seen_.size() && depth < other.size(); ++depth) seen_[depth].merge(other[depth]);
    }

private:
    void learn(const git_oid& commit_id) {
        Commit commit;
        if (git_commit_lookup(out(commit), repo_, &commit_id) == 0) (void)at(*git_commit_tree_id(commit.get()));
    }

    // The entry under the tree `id`, the folder at `depth` on the way; a folder that cannot be
    // read holds nothing.
    PathEntry below(const git_oid& id, size_t depth) {
        if (auto it = seen_[depth].find(id); it != seen_[depth].end()) return it->second;
        Tree tree;
        PathEntry entry;
        if (git_tree_lookup(out(tree), repo_, &id) == 0) entry = inside(tree.get(), depth);
        seen_[depth].emplace(id, entry);
        return entry;
    }

    PathEntry inside(const git_tree* tree, size_t depth) {
        const git_tree_entry* e = git_tree_entry_byname(tree, parts_[depth].c_str());
        if (!e) return {};
        if (depth + 1 == parts_.size()) return {true, *git_tree_entry_id(e), git_tree_entry_filemode(e)};
        if (git_tree_entry_type(e) != GIT_OBJECT_TREE) return {};
        return below(*git_tree_entry_id(e), depth + 1);
    }

    git_repository* repo_;
    std::vector<std::string> parts_;
    Known seen_;
};

// Whether the comparison of the two trees at `key` alone is one change of a file kept in place.
bool changed_in_place(git_repository* repo, git_tree* old_tree, git_tree* new_tree, const std::string& key) {
    if (key.empty()) return false;
    git_diff_options opts = GIT_DIFF_OPTIONS_INIT;
    opts.flags |= GIT_DIFF_DISABLE_PATHSPEC_MATCH;  // the path as written, no wildcards
    char* paths[] = {const_cast<char*>(key.c_str())};
    opts.pathspec = {paths, 1};
    Diff diff;
    if (git_diff_tree_to_tree(out(diff), repo, old_tree, new_tree, &opts) != 0) return false;
    if (git_diff_num_deltas(diff.get()) != 1) return false;
    const git_diff_delta* d = git_diff_get_delta(diff.get(), 0);
    return d && d->status == GIT_DELTA_MODIFIED && d->old_file.path && std::string_view(d->old_file.path) == key;
}

// The ids a walk gives, in its order, and the failure that ended it early, if any.
struct WalkedIds {
    std::vector<git_oid> ids;
    std::exception_ptr failure;
};

WalkedIds drain(git_revwalk* walk) {
    WalkedIds walked;
    git_oid id;
    for (;;) {
        int rc = git_revwalk_next(&id, walk);
        if (rc == GIT_ITEROVER) break;
        if (rc < 0) {
            // Made here: the library's error text belongs to this thread.
            try {
                throw_git(rc);
            } catch (...) {
                walked.failure = std::current_exception();
            }
            break;
        }
        walked.ids.push_back(id);
    }
    return walked;
}

// Looks the path up under the trees of the commits `ids` on several threads, each on a handle of
// its own, and hands what they learned to `paths`. Only a head start: a thread that fails leaves
// its commits to be read when they are reached.
void look_up_together(const std::string& path, const std::string& key, std::span<const git_oid> ids,
                      PathEntries& paths) {
    const size_t threads = std::min<size_t>(std::clamp(std::thread::hardware_concurrency(), 2u, 8u), ids.size());
    std::vector<std::future<PathEntries::Known>> parts;
    for (size_t t = 0; t < threads; ++t) {
        const size_t from = ids.size() * t / threads, to = ids.size() * (t + 1) / threads;
        parts.push_back(std::async(std::launch::async, [&path, &key, share = ids.subspan(from, to - from)] {
            try {
                Repository repo = open_repo(path);
                PathEntries found(repo.get(), key);
                found.look_up(share);
                return std::move(found).release();
            } catch (...) {
                return PathEntries::Known{};
            }
        }));
    }
    for (auto& part : parts) paths.adopt(part.get());
}

// How the commit changed the file against one parent, when that comparison touches it. `here` is
// the path's entry in the commit's own tree.
std::optional<FileHistoryEntry> change_against(git_repository* repo, PathEntries& paths, const git_commit* commit,
                                               const PathEntry& here, unsigned parent_index, std::string_view file,
                                               const std::string& file_key) {
    Commit parent;
    if (git_commit_parent(out(parent), commit, parent_index) != 0) return std::nullopt;
    const std::optional<PathEntry> before = paths.at(*git_commit_tree_id(parent.get()));
    if (!before) return std::nullopt;
    // Most commits leave the file alone; this spares them any diff.
    if (same_entry(*before, here)) return std::nullopt;
    // A file there on both sides was changed in place: only an added or a deleted file can be
    // one end of a rename or copy that needs the whole tree to be found.
    if (plainly_edited(*before, here)) return FileHistoryEntry{commit_info(commit), ChangeKind::modified, std::nullopt};

    Tree parent_tree, tree;
    if (git_commit_tree(out(parent_tree), parent.get()) != 0 || git_commit_tree(out(tree), commit) != 0) {
        return std::nullopt;
    }
    // The comparison of the one path reads only the trees on its way.
    if (changed_in_place(repo, parent_tree.get(), tree.get(), file_key)) {
        return FileHistoryEntry{commit_info(commit), ChangeKind::modified, std::nullopt};
    }
    git_diff_options opts = GIT_DIFF_OPTIONS_INIT;
    Diff diff;
    if (git_diff_tree_to_tree(out(diff), repo, parent_tree.get(), tree.get(), &opts) != 0) return std::nullopt;
    git_diff_find_options find = GIT_DIFF_FIND_OPTIONS_INIT;
    find.flags = GIT_DIFF_FIND_RENAMES | GIT_DIFF_FIND_COPIES;
    // Without the similarity search the plain diff still tells added, deleted and modified.
    (void)git_diff_find_similar(diff.get(), &find);

    const size_t n = git_diff_num_deltas(diff.get());
    for (size_t i = 0; i < n; ++i) {
        const git_diff_delta* d = git_diff_get_delta(diff.get(), i);
        if (!d) continue;
        if (!same_path(d->new_file.path, file, file_key) && !same_path(d->old_file.path, file, file_key)) continue;
        FileHistoryEntry entry;
        entry.commit = commit_info(commit);
        entry.change_kind = change_kind_of(d->status);
        if (d->status == GIT_DELTA_RENAMED || d->status == GIT_DELTA_COPIED) entry.old_path = utf8_text(d->old_file.path);
        return entry;
    }
    return std::nullopt;
}

}  // namespace

LogSearchMode log_search_mode(std::string_view mode_text) {
    const std::string m = utf8::ascii_lower(mode_text);
    if (m == "msg" || m == "message") return LogSearchMode::message;
    if (m == "author") return LogSearchMode::author;
    if (m == "file" || m == "path" || m == "pickaxe") return LogSearchMode::file;
    if (m == "oid" || m == "sha" || m == "hash") return LogSearchMode::oid;
    return LogSearchMode::all;
}

std::vector<CommitInfo> repo_commit_log(const std::string& path, std::uint32_t limit) {
    Repository repo = open_repo(path);
    Revwalk walk;
    check(git_revwalk_new(out(walk), repo.get()));
    if (!push_head(repo.get(), walk.get())) return {};

    std::vector<CommitInfo> commits;
    git_oid id;
    for (;;) {
        int rc = git_revwalk_next(&id, walk.get());
        if (rc == GIT_ITEROVER) break;
        if (rc < 0) {
            if (commits.size() >= limit) break;
            throw_git(rc);
        }
        if (commits.size() >= limit) break;
        Commit commit;
        check(git_commit_lookup(out(commit), repo.get(), &id));
        commits.push_back(commit_info(commit.get()));
    }
    return commits;
}

LogSearchResult search_commit_log(const std::string& path, std::string_view query, std::string_view mode_text,
                                  std::uint32_t limit) {
    LogSearchResult result;
    result.mode = log_search_mode(mode_text);
    result.query = std::string(utf8::trim_white_space(query));
    result.limit = limit == 0 ? kLogSearchDefaultLimit : limit;
    if (result.query.empty()) return result;
    const std::string q = utf8::ascii_lower(result.query);

    Repository repo = open_repo(path);
    Revwalk walk;
    check(git_revwalk_new(out(walk), repo.get()));
    if (!push_head(repo.get(), walk.get())) return result;

    git_oid id;
    for (;;) {
        int rc = git_revwalk_next(&id, walk.get());
        if (rc == GIT_ITEROVER) break;
        if (rc < 0) {
            // A damaged part of the history does not hide the rest of it.
            if (result.scanned < kLogSearchScanCap) continue;
            result.scanned = kLogSearchScanCap;
            result.truncated = true;
            break;
        }
        if (result.scanned >= kLogSearchScanCap) {
            result.truncated = true;
            break;
        }
        ++result.scanned;
        Commit commit;
        if (git_commit_lookup(out(commit), repo.get(), &id) != 0) continue;
        if (!search_matches(result.mode, repo.get(), commit.get(), q)) continue;
        result.commits.push_back(commit_info(commit.get()));
        if (result.commits.size() >= result.limit) {
            // There may be more: the walk was not finished.
            result.truncated = true;
            break;
        }
    }
    result.matched = static_cast<std::uint32_t>(result.commits.size());
    return result;
}

std::vector<FileHistoryEntry> file_history_walk(const std::string& path, const std::string& file,
                                                std::uint32_t limit) {
    if (limit == 0) limit = kFileHistoryDefaultLimit;
    Repository repo = open_repo(path);
    // Ordering by commit time reads the whole history before the first commit comes out. That
    // read runs beside this thread, on a handle of its own, while this thread looks the file up
    // in the commits the unordered walk meets first: mostly the same ones, newest first.
    Repository walk_repo = open_repo(path);
    Revwalk walk;
    check(git_revwalk_new(out(walk), walk_repo.get()));
    if (!push_head(walk_repo.get(), walk.get())) return {};
    check(git_revwalk_sorting(walk.get(), GIT_SORT_TIME));

    const std::string file_key = path_components(file);
    PathEntries paths(repo.get(), file_key);
    WalkedIds walked;
    {
        std::atomic<bool> ordered{false};
        auto sorting = std::async(std::launch::async, [&ordered, &walk, &walk_repo] {
            WalkedIds ids = drain(walk.get());
            walk.reset();
            walk_repo.reset();
            ordered.store(true, std::memory_order_release);
            return ids;
        });
        paths.look_ahead(ordered);
        walked = sorting.get();
    }

    std::vector<FileHistoryEntry> entries;
    // Commits past the look-ahead are looked up on several threads, a growing run at a time, so
    // that a file the history seldom touches does not cost one tree read after another while little
    // is read in vain when the limit comes soon.
    // A commit whose trees cannot be read stays unknown: it does not start another run before the
    // last one is passed.
    size_t run = 512, run_end = 0;
    for (size_t i = 0; i < walked.ids.size() && entries.size() < limit; ++i) {
        Commit commit;
        if (git_commit_lookup(out(commit), repo.get(), &walked.ids[i]) != 0) continue;
        // The first parent's tree is read next: mostly the next commit's own.
        Commit first_parent;
        if (git_commit_parentcount(commit.get()) > 0) (void)git_commit_parent(out(first_parent), commit.get(), 0);
        if (i >= run_end && (!paths.knows(*git_commit_tree_id(commit.get())) ||
                             (first_parent && !paths.knows(*git_commit_tree_id(first_parent.get()))))) {
            run_end = i + std::min(run, walked.ids.size() - i);
            look_up_together(path, file_key, std::span(walked.ids).subspan(i, run_end - i), paths);
            run = std::min<size_t>(run * 2, 8192);
        }
        const std::optional<PathEntry> here = paths.at(*git_commit_tree_id(commit.get()));
        if (!here) continue;

        const unsigned parents = git_commit_parentcount(commit.get());
        if (parents == 0) {
            if (here->found) entries.push_back(FileHistoryEntry{commit_info(commit.get()), ChangeKind::added, std::nullopt});
            continue;
        }
        for (unsigned p = 0; p < parents; ++p) {
            if (auto entry = change_against(repo.get(), paths, commit.get(), *here, p, file, file_key)) {
                entries.push_back(std::move(*entry));
                break;
            }
        }
    }
    // A walk broken before the limit was reached fails the call.
    if (walked.failure && entries.size() < limit) std::rethrow_exception(walked.failure);
    return entries;
}

}  // namespace qm::git
