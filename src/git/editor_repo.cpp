#include "git/editor_repo.hpp"

#include <deque>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "git/commit_walk.hpp"
#include "git/filter_drivers.hpp"
#include "git/index_forms.hpp"
#include "git/libgit2.hpp"
#include "git/replace_refs.hpp"
#include "git/runner.hpp"
#include "git/sparse_checkout.hpp"

namespace qm::git {
namespace {

static_assert(status_flag::index_new == GIT_STATUS_INDEX_NEW);
static_assert(status_flag::index_modified == GIT_STATUS_INDEX_MODIFIED);
static_assert(status_flag::index_deleted == GIT_STATUS_INDEX_DELETED);
static_assert(status_flag::index_renamed == GIT_STATUS_INDEX_RENAMED);
static_assert(status_flag::index_typechange == GIT_STATUS_INDEX_TYPECHANGE);
static_assert(status_flag::wt_new == GIT_STATUS_WT_NEW);
static_assert(status_flag::wt_modified == GIT_STATUS_WT_MODIFIED);
static_assert(status_flag::wt_deleted == GIT_STATUS_WT_DELETED);
static_assert(status_flag::wt_typechange == GIT_STATUS_WT_TYPECHANGE);
static_assert(status_flag::wt_renamed == GIT_STATUS_WT_RENAMED);
static_assert(status_flag::wt_unreadable == GIT_STATUS_WT_UNREADABLE);
static_assert(status_flag::ignored == GIT_STATUS_IGNORED);
static_assert(status_flag::conflicted == GIT_STATUS_CONFLICTED);

// The editor has already checked the folder, so any failure to open it is the library's (Git),
// never "no repository here" as open_repo would report it.
Repository open_exact(const std::string& path) {
    ensure_libgit2();
    Repository repo;
    const int rc = git_repository_open(out(repo), path.c_str());
    // Every reader here reads HEAD, which the library waits on for ever where it is a named pipe;
    // one the library finds no repository for is said as that, not as a folder of none.
    if (std::optional<std::string> why = irregular_reference_file(rc == 0 ? repo.get() : nullptr, path))
        throw AppError::git(*why);
    check(rc);
    follow_worktree_file(repo.get(), path);
    follow_configured_rule_files(repo.get());
    read_replacements_first(repo.get());
    // A split, sparse or hash-less index is read as the plain index it stands for, as every
    // other reader reads it; one that cannot be is the library's to refuse when it is asked.
    try {
        adopt_index_form(repo.get());
    } catch (const AppError&) {
        git_error_clear();
    }
    return repo;
}

// libgit2's names of the status flags, in increasing bit order.
constexpr struct {
    unsigned bit;
    const char* name;
} kStatusFlagNames[] = {
    {GIT_STATUS_INDEX_NEW, "INDEX_NEW"},
    {GIT_STATUS_INDEX_MODIFIED, "INDEX_MODIFIED"},
    {GIT_STATUS_INDEX_DELETED, "INDEX_DELETED"},
    {GIT_STATUS_INDEX_RENAMED, "INDEX_RENAMED"},
    {GIT_STATUS_INDEX_TYPECHANGE, "INDEX_TYPECHANGE"},
    {GIT_STATUS_WT_NEW, "WT_NEW"},
    {GIT_STATUS_WT_MODIFIED, "WT_MODIFIED"},
    {GIT_STATUS_WT_DELETED, "WT_DELETED"},
    {GIT_STATUS_WT_TYPECHANGE, "WT_TYPECHANGE"},
    {GIT_STATUS_WT_RENAMED, "WT_RENAMED"},
    {GIT_STATUS_WT_UNREADABLE, "WT_UNREADABLE"},
    {GIT_STATUS_IGNORED, "IGNORED"},
    {GIT_STATUS_CONFLICTED, "CONFLICTED"},
};

}  // namespace

namespace {

std::optional<std::uint32_t> index_entry_mode_in(git_repository* repo, const std::string& rel_path) {
    Index index;
    check(git_repository_index(out(index), repo));
    const git_index_entry* entry = git_index_get_bypath(index.get(), rel_path.c_str(), 0);
    if (!entry || (entry->flags_extended & GIT_INDEX_ENTRY_INTENT_TO_ADD)) return std::nullopt;
    return entry->mode;
}

std::optional<std::uint32_t> head_tree_mode_in(git_repository* repo, const std::string& rel_path) {
    Object tree;
    if (git_revparse_single(out(tree), repo, "HEAD^{tree}") < 0) {
        git_error_clear();  // an unborn branch has no HEAD tree
        return std::nullopt;
    }
    TreeEntry entry;
    git_tree* head_tree = object_as<git_tree>(tree.get());
    if (!head_tree || git_tree_entry_bypath(out(entry), head_tree, rel_path.c_str()) < 0) {
        git_error_clear();
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(git_tree_entry_filemode(entry.get()));
}

}  // namespace

std::optional<std::uint32_t> index_entry_mode(const std::string& repo_path, const std::string& rel_path) {
    Repository repo = open_exact(repo_path);
    return index_entry_mode_in(repo.get(), rel_path);
}

HeadAndIndexModes head_and_index_modes(const std::string& repo_path, const std::string& rel_path) {
    Repository repo = open_exact(repo_path);
    HeadAndIndexModes modes;
    modes.head = head_tree_mode_in(repo.get(), rel_path);
    modes.index = index_entry_mode_in(repo.get(), rel_path);
    return modes;
}

unsigned path_status_flags(const std::string& repo_path, const std::string& rel_path) {
    Repository repo = open_exact(repo_path);
    git_status_options opts = GIT_STATUS_OPTIONS_INIT;
    opts.show = GIT_STATUS_SHOW_INDEX_AND_WORKDIR;
    opts.flags = GIT_STATUS_OPT_INCLUDE_UNTRACKED | GIT_STATUS_OPT_RECURSE_UNTRACKED_DIRS |
                 GIT_STATUS_OPT_RENAMES_HEAD_TO_INDEX | GIT_STATUS_OPT_RENAMES_INDEX_TO_WORKDIR;
    char* path_arg = const_cast<char*>(rel_path.c_str());
    opts.pathspec = {&path_arg, 1};
    // The index as git reads it, which the library must not read again.
    Index index;
    if (read_index_as_git(index, repo.get()) == 0) opts.flags |= GIT_STATUS_OPT_NO_REFRESH;
    else git_error_clear();
    StatusList list;
    check(git_status_list_new(out(list), repo.get(), &opts));

    std::vector<git_status_entry> entries;
    for (size_t i = 0; i < git_status_list_entrycount(list.get()); ++i)
        if (const git_status_entry* e = git_status_byindex(list.get(), i)) entries.push_back(*e);
    // A file under a filter driver that Git finds unchanged is clean, and one a sparse checkout
    // leaves out is no deletion, as for the changes panel.
    confirm_filtered_changes(repo.get(), entries);
    std::deque<git_diff_delta> made;
    leave_out_skipped_worktree(repo.get(), entries, made);
    return entries.empty() ? 0 : static_cast<unsigned>(entries.front().status);
}

unsigned written_path_status_flags(const std::string& repo_path, const std::string& rel_path,
                                   const std::optional<std::string>& bytes, std::uint32_t mode) {
    unsigned worktree = 0;
    unsigned staged = 0;
    {
        Repository repo = open_exact(repo_path);
        Index index;
        if (read_index_as_git(index, repo.get()) != 0) {
            git_error_clear();
            return path_status_flags(repo_path, rel_path);
        }
        const git_index_entry* entry = git_index_get_bypath(index.get(), rel_path.c_str(), 0);
        const bool plain = entry && !(entry->flags_extended & (GIT_INDEX_ENTRY_INTENT_TO_ADD | GIT_INDEX_ENTRY_SKIP_WORKTREE)) &&
                           (entry->mode == GIT_FILEMODE_BLOB || entry->mode == GIT_FILEMODE_BLOB_EXECUTABLE ||
                            entry->mode == GIT_FILEMODE_LINK);
        if (!plain || git_index_has_conflicts(index.get())) return path_status_flags(repo_path, rel_path);
        const std::string workdir = text_or_empty(git_repository_workdir(repo.get()));
        const bool link = mode == GIT_FILEMODE_LINK;
        if (!bytes) {
            worktree = GIT_STATUS_WT_DELETED;
        } else if (link != (entry->mode == GIT_FILEMODE_LINK)) {
            worktree = GIT_STATUS_WT_TYPECHANGE;
        } else {
            int file_mode = 1;
            {
                Config config;
                const int opened = git_repository_config_snapshot(out(config), repo.get());
                if (opened != 0 || git_config_get_bool(&file_mode, config.get(), "core.filemode") != 0) file_mode = 1;
                git_error_clear();
            }
            if (!link && file_mode && mode != entry->mode) worktree = GIT_STATUS_WT_MODIFIED;
            git_oid stored;
            if (link) {
                check(git_odb_hash(&stored, bytes->data(), bytes->size(), GIT_OBJECT_BLOB));
            } else {
                // Stored as git stores it: its attributes and filters (a driver's clean step too).
                RunOptions options;
                options.input = *bytes;
                const GitOutput hashed = run_git(workdir, {"hash-object", "--stdin", "--path", rel_path}, options);
                const std::string id(utf8::trim_white_space(hashed.stdout));
                if (hashed.exit_code != 0 || git_oid_fromstrn(&stored, id.data(), id.size()) != 0 ||
                    id.size() != GIT_OID_HEXSZ) {
                    git_error_clear();
                    return path_status_flags(repo_path, rel_path);
                }
            }
            // git calls a file whose size is not the one the index recorded modified without a
            // look at its content (a file written with CRLF where the index recorded it with LF).
            const bool resized = entry->file_size != 0 && entry->file_size != static_cast<std::uint32_t>(bytes->size());
            if (resized || !git_oid_equal(&stored, &entry->id)) worktree = GIT_STATUS_WT_MODIFIED;
        }
        // The index's side alone: HEAD against the index, which reads nothing of the work tree.
        git_status_options opts = GIT_STATUS_OPTIONS_INIT;
        opts.show = GIT_STATUS_SHOW_INDEX_ONLY;
        opts.flags = GIT_STATUS_OPT_RENAMES_HEAD_TO_INDEX | GIT_STATUS_OPT_NO_REFRESH;
        char* path_arg = const_cast<char*>(rel_path.c_str());
        opts.pathspec = {&path_arg, 1};
        StatusList list;
        check(git_status_list_new(out(list), repo.get(), &opts));
        if (git_status_list_entrycount(list.get()) > 0)
            if (const git_status_entry* e = git_status_byindex(list.get(), 0)) staged = e->status;
    }
    return staged | worktree;
}

std::string status_flags_text(unsigned flags) {
    if (flags == 0) return "Status(0x0)";
    std::string names;
    unsigned known = 0;
    for (const auto& f : kStatusFlagNames) {
        known |= f.bit;
        if (!(flags & f.bit)) continue;
        if (!names.empty()) names += " | ";
        names += f.name;
    }
    if (unsigned rest = flags & ~known) {
        if (!names.empty()) names += " | ";
        names += fmt::format("{:#x}", rest);
    }
    return "Status(" + names + ")";
}

namespace {

HeadTracking head_tracking(git_repository* repo) {
    HeadTracking facts;
    Reference head;
    if (git_repository_head(out(head), repo) < 0) {
        git_error_clear();  // an unborn branch: nothing to tell
        return facts;
    }
    facts.branch = utf8_text(git_reference_shorthand(head.get()));
    if (!facts.branch) return facts;

    Reference local;
    if (git_branch_lookup(out(local), repo, facts.branch->c_str(), GIT_BRANCH_LOCAL) < 0) {
        git_error_clear();  // a detached HEAD ("HEAD") has no local branch
        return facts;
    }
    Reference upstream;
    if (git_branch_upstream(out(upstream), local.get()) < 0) {
        git_error_clear();
        return facts;
    }
    const char* upstream_name = nullptr;
    if (git_branch_name(&upstream_name, upstream.get()) == 0) facts.upstream = utf8_text(upstream_name);
    git_error_clear();

    const git_oid* local_oid = git_reference_target(local.get());
    const git_oid* upstream_oid = git_reference_target(upstream.get());
    if (local_oid && upstream_oid) {
        const auto [ahead, behind] = git::ahead_behind(repo, *local_oid, *upstream_oid);
        facts.ahead = static_cast<std::uint32_t>(ahead);
        facts.behind = static_cast<std::uint32_t>(behind);
    }
    return facts;
}

std::vector<std::string> branch_names(git_repository* repo) {
    std::vector<std::string> names;
    BranchIterator it;
    check(git_branch_iterator_new(out(it), repo, GIT_BRANCH_LOCAL));
    for (;;) {
        Reference ref;
        git_branch_t type{};
        int rc = git_branch_next(out(ref), &type, it.get());
        if (rc == GIT_ITEROVER) break;
        check(rc);
        const char* name = nullptr;
        check(git_branch_name(&name, ref.get()));
        if (auto text = utf8_text(name)) names.push_back(std::move(*text));
    }
    return names;
}

std::vector<std::string> tag_names(git_repository* repo) {
    StrArray tags;
    check(git_tag_list(tags.get(), repo));
    std::vector<std::string> names;
    for (std::size_t i = 0; i < tags.array.count; ++i) {
        if (auto text = utf8_text(tags.array.strings[i])) names.push_back(std::move(*text));
    }
    return names;
}

}  // namespace

EditorRefs editor_refs(const std::string& repo_path) {
    Repository repo = open_exact(repo_path);
    EditorRefs refs;
    refs.head = head_tracking(repo.get());
    refs.branches = branch_names(repo.get());
    refs.tags = tag_names(repo.get());
    return refs;
}

}  // namespace qm::git
