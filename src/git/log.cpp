#include "git/log.hpp"

#include <optional>

#include "error/app_error.hpp"
#include "git/libgit2.hpp"
#include "platform/text_case.hpp"
#include "platform/utf8.hpp"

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

// Whether the entry at `key` is the same in both trees (the same content and mode, or missing
// from both). Then no comparison of the two trees can touch the path: a rename or copy starts
// from a deleted or changed file and ends at an added or changed one.
bool same_entry(git_tree* a, git_tree* b, const std::string& key) {
    TreeEntry in_a, in_b;
    const bool found_a = !key.empty() && git_tree_entry_bypath(out(in_a), a, key.c_str()) == 0;
    const bool found_b = !key.empty() && git_tree_entry_bypath(out(in_b), b, key.c_str()) == 0;
    if (found_a != found_b) return false;
    if (!found_a) return true;
    return git_oid_equal(git_tree_entry_id(in_a.get()), git_tree_entry_id(in_b.get())) &&
           git_tree_entry_filemode(in_a.get()) == git_tree_entry_filemode(in_b.get());
}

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

// How the commit changed the file against one parent, when that comparison touches it.
std::optional<FileHistoryEntry> change_against(git_repository* repo, const git_commit* commit, git_tree* tree,
                                               unsigned parent_index, std::string_view file,
                                               const std::string& file_key) {
    Commit parent;
    if (git_commit_parent(out(parent), commit, parent_index) != 0) return std::nullopt;
    Tree parent_tree;
    if (git_commit_tree(out(parent_tree), parent.get()) != 0) return std::nullopt;
    // Most commits leave the file alone; this spares them the diff of the whole tree.
    if (same_entry(parent_tree.get(), tree, file_key)) return std::nullopt;
    // A file there on both sides was changed in place: only an added or a deleted file can be
    // one end of a rename or copy that needs the whole tree to be found. The comparison of the
    // one path reads only the trees on its way.
    if (changed_in_place(repo, parent_tree.get(), tree, file_key)) {
        FileHistoryEntry entry;
        entry.commit = commit_info(commit);
        entry.change_kind = ChangeKind::modified;
        return entry;
    }
    git_diff_options opts = GIT_DIFF_OPTIONS_INIT;
    Diff diff;
    if (git_diff_tree_to_tree(out(diff), repo, parent_tree.get(), tree, &opts) != 0) return std::nullopt;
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
    Revwalk walk;
    check(git_revwalk_new(out(walk), repo.get()));
    if (!push_head(repo.get(), walk.get())) return {};
    check(git_revwalk_sorting(walk.get(), GIT_SORT_TIME));

    const std::string file_key = path_components(file);
    std::vector<FileHistoryEntry> entries;
    git_oid id;
    while (entries.size() < limit) {
        int rc = git_revwalk_next(&id, walk.get());
        if (rc == GIT_ITEROVER) break;
        if (rc < 0) throw_git(rc);  // fewer than `limit` entries so far
        Commit commit;
        if (git_commit_lookup(out(commit), repo.get(), &id) != 0) continue;
        Tree tree;
        if (git_commit_tree(out(tree), commit.get()) != 0) continue;

        const unsigned parents = git_commit_parentcount(commit.get());
        if (parents == 0) {
            TreeEntry found;
            if (!file_key.empty() && git_tree_entry_bypath(out(found), tree.get(), file_key.c_str()) == 0) {
                entries.push_back(FileHistoryEntry{commit_info(commit.get()), ChangeKind::added, std::nullopt});
            }
            continue;
        }
        for (unsigned p = 0; p < parents; ++p) {
            if (auto entry = change_against(repo.get(), commit.get(), tree.get(), p, file, file_key)) {
                entries.push_back(std::move(*entry));
                break;
            }
        }
    }
    return entries;
}

}  // namespace qm::git
