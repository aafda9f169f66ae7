#include "git/stash.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <map>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <set>
#include <sstream>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/termination.hpp"
#include "git/libgit2.hpp"
#include "git/index_file.hpp"
#include "git/index_forms.hpp"
#include "git/index_lock.hpp"
#include "git/locked_index.hpp"
#include "git/replay.hpp"
#include "git/replay_stop.hpp"
#include "git/identity.hpp"
#include "git/runner.hpp"
#include "git/sparse_checkout.hpp"
#include "git/stash_through_git.hpp"
#include "git/branch_switch.hpp"
#include "git/checkout_form.hpp"
#include "git/conflict_labels.hpp"
#include "git/merge_landing.hpp"
#include "git/filter_drivers.hpp"
#include "git/tree_move.hpp"
#include "git/worktree_writer.hpp"
#include "core/platform/child_locale.hpp"
#include "core/platform/digest.hpp"
#include "core/platform/process.hpp"
#include "core/platform/utf8.hpp"

namespace qm::git {
namespace {

using DiffStats = Handle<git_diff_stats, &git_diff_stats_free>;

std::uint32_t saturating_add(std::uint32_t a, std::size_t b) {
    std::uint64_t sum = static_cast<std::uint64_t>(a) + b;
    return sum > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(sum);
}

// The diffs that measure and show a stash: its first parent's tree against its own tree (the
// staged and unstaged changes it took away), then, when it saved untracked files (a third
// parent), an empty tree against that parent's tree. A part that cannot be read is left out.
std::vector<Diff> stash_diffs(git_repository* repo, git_commit* stash) {
    // Each out() handle is only filled when its full expression ends, so every lookup is a
    // statement of its own.
    std::vector<Diff> diffs;
    Commit parent;
    Tree parent_tree, stash_tree;
    Diff tracked;
    int rc = git_commit_parent(out(parent), stash, 0);
    if (rc == 0) rc = git_commit_tree(out(parent_tree), parent.get());
    if (rc == 0) rc = git_commit_tree(out(stash_tree), stash);
    if (rc == 0) rc = git_diff_tree_to_tree(out(tracked), repo, parent_tree.get(), stash_tree.get(), nullptr);
    if (rc == 0) diffs.push_back(std::move(tracked));

    if (git_commit_parentcount(stash) > 2) {
        Commit untracked;
        Tree untracked_tree;
        Diff added;
        rc = git_commit_parent(out(untracked), stash, 2);
        if (rc == 0) rc = git_commit_tree(out(untracked_tree), untracked.get());
        if (rc == 0) rc = git_diff_tree_to_tree(out(added), repo, nullptr, untracked_tree.get(), nullptr);
        if (rc == 0) diffs.push_back(std::move(added));
    }
    return diffs;
}

struct StashRef {
    std::uint32_t index = 0;
    std::string message;
    git_oid oid{};
};

// The stashes as git lists them (`git stash list`), newest first, for a stash reference or log
// the library refuses to read and git reads (entries git cannot parse are passed over, as git
// passes over them). None without a stash reference.
std::vector<StashRef> stashes_through_git(git_repository* repo) {
    const char* workdir = git_repository_workdir(repo);
    const std::string where = workdir ? workdir : git_repository_path(repo);
    if (run_git(where, {"rev-parse", "--verify", "-q", "refs/stash"}).exit_code != 0) return {};
    // The fields alone, in UTF-8: no signature check and no other encoding of the user's log.
    const GitOutput log = run_git(
        where, {"log", "--no-show-signature", "-g", "--first-parent", "-m", "-z", "--format=%gd%x00%H%x00%gs", "refs/stash", "--"},
        {.config = {{"i18n.logOutputEncoding", "UTF-8"}}});
    if (log.exit_code != 0) {
        const std::string_view why = utf8::trim_white_space(log.stderr);
        throw AppError::git(std::string(why.empty() ? "git could not read the stash list" : why));
    }
    std::vector<StashRef> stashes;
    std::vector<std::string_view> fields;
    for (std::string_view rest = log.stdout; !rest.empty();) {
        const std::size_t nul = rest.find('\0');
        fields.push_back(rest.substr(0, nul));
        if (nul == std::string_view::npos) break;
        rest.remove_prefix(nul + 1);
    }
    // Selector, id and subject of each entry, one after the other.
    for (std::size_t i = 0; i + 1 < fields.size(); i += 3) {
        const std::string_view selector = fields[i];
        const std::size_t open = selector.rfind('{');
        StashRef stash;
        std::uint64_t index = 0;
        if (open == std::string_view::npos || !selector.ends_with('}')) continue;
        const std::string_view digits = selector.substr(open + 1, selector.size() - open - 2);
        if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string_view::npos) continue;
        for (char c : digits) index = index * 10 + static_cast<std::uint64_t>(c - '0');
        stash.index = static_cast<std::uint32_t>(index);
        const std::string hex(fields[i + 1]);
        if (git_oid_fromstr(&stash.oid, hex.c_str()) != 0) {
            git_error_clear();
            continue;
        }
        stash.message = i + 2 < fields.size() ? std::string(fields[i + 2]) : std::string();
        stashes.push_back(std::move(stash));
    }
    return stashes;
}

// Whether the stash log's last line has no line end (a writer cut short, or a tool of its own):
// git takes such a line for one not yet written and passes over it, where the library reads it as
// the newest entry, so every index would name another stash than git's. Only a regular file is
// looked at, and never waited on.
bool stash_log_ends_unfinished(git_repository* repo) {
    const std::string log = std::string(git_repository_commondir(repo)) + "logs/refs/stash";
    const int fd = ::open(log.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    char last = '\n';
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) != 1)
        last = '\n';
    ::close(fd);
    return last != '\n';
}

// The stashes as the library enumerates them, newest first; as git lists them where the library
// cannot read the stash reference or its log, or reads a last line git passes over.
std::vector<StashRef> enumerate_stashes(git_repository* repo) {
    std::vector<StashRef> stashes;
    // git lists nothing while the stash reference leads to no commit (a branch that is gone, a
    // blob), whatever its log holds.
    {
        // Each out() handle is filled when its statement ends: one lookup a statement.
        Reference ref, resolved;
        Object commit;
        int rc = git_reference_lookup(out(ref), repo, "refs/stash");
        if (rc == 0) rc = git_reference_resolve(out(resolved), ref.get());
        if (rc == 0 && !git_reference_target(resolved.get())) rc = -1;
        if (rc == 0) rc = git_object_lookup(out(commit), repo, git_reference_target(resolved.get()), GIT_OBJECT_COMMIT);
        if (rc != 0) {
            git_error_clear();
            return stashes;
        }
    }
    if (stash_log_ends_unfinished(repo)) return stashes_through_git(repo);
    auto each = [](size_t index, const char* message, const git_oid* oid, void* payload) -> int {
        auto* list = static_cast<std::vector<StashRef>*>(payload);
        try {
            list->push_back({static_cast<std::uint32_t>(index), lossy_text(message), *oid});
        } catch (...) {
            return GIT_EUSER;
        }
        return 0;
    };
    int rc = git_stash_foreach(repo, each, &stashes);
    if (rc == GIT_EUSER) throw std::bad_alloc();
    if (rc < 0) {
        git_error_clear();
        return stashes_through_git(repo);
    }
    return stashes;
}

std::set<std::string> local_branch_names(git_repository* repo) {
    std::set<std::string> names;
    BranchIterator it;
    if (git_branch_iterator_new(out(it), repo, GIT_BRANCH_LOCAL) != 0) return names;
    for (;;) {
        Reference ref;
        git_branch_t type;
        int rc = git_branch_next(out(ref), &type, it.get());
        if (rc == GIT_ITEROVER) break;
        if (rc != 0) continue;
        const char* name = nullptr;
        if (git_branch_name(&name, ref.get()) != 0) continue;
        if (auto text = utf8_text(name)) names.insert(std::move(*text));
    }
    return names;
}

std::string_view status_code(git_delta_t status) {
    switch (status) {
        case GIT_DELTA_ADDED: return "A ";
        case GIT_DELTA_DELETED: return "D ";
        case GIT_DELTA_MODIFIED: return "M ";
        case GIT_DELTA_RENAMED: return "R ";
        case GIT_DELTA_COPIED: return "C ";
        case GIT_DELTA_TYPECHANGE: return "T ";
        case GIT_DELTA_CONFLICTED: return "U ";
        default: return "  ";
    }
}

void append_files(git_diff* diff, std::vector<FileEntry>& files) {
    size_t n = git_diff_num_deltas(diff);
    for (size_t i = 0; i < n; ++i) {
        const git_diff_delta* delta = git_diff_get_delta(diff, i);
        if (!delta) continue;
        const char* path = delta->new_file.path ? delta->new_file.path : delta->old_file.path;
        FileEntry entry;
        entry.path = text_or_empty(path);
        entry.status_code = std::string(status_code(delta->status));
        entry.staged = false;
        entry.unstaged = true;
        entry.is_new = delta->status == GIT_DELTA_ADDED;
        entry.is_deleted = delta->status == GIT_DELTA_DELETED;
        entry.is_renamed = delta->status == GIT_DELTA_RENAMED;
        files.push_back(std::move(entry));
    }
}

struct PatchText {
    std::string text;
    std::exception_ptr failure;
};

// Keeps the added, deleted and context lines of a printed patch, each behind its one-character
// mark and on a line of its own; headers, binary notices and end-of-file markers are left out,
// and so is content that is not UTF-8 (the mark and line end stay).
int keep_line(const git_diff_delta*, const git_diff_hunk*, const git_diff_line* line, void* payload) {
    auto* patch = static_cast<PatchText*>(payload);
    try {
        switch (line->origin) {
            case GIT_DIFF_LINE_FILE_HDR:
            case GIT_DIFF_LINE_HUNK_HDR:
            case GIT_DIFF_LINE_BINARY:
            case GIT_DIFF_LINE_CONTEXT_EOFNL:
            case GIT_DIFF_LINE_ADD_EOFNL:
            case GIT_DIFF_LINE_DEL_EOFNL: return 0;
            default: break;
        }
        char mark = line->origin == GIT_DIFF_LINE_ADDITION ? '+' : line->origin == GIT_DIFF_LINE_DELETION ? '-' : ' ';
        patch->text += mark;
        std::string_view content(line->content, line->content_len);
        if (utf8::is_valid(content)) {
            patch->text += content;
        } else if (content.ends_with("\r\n")) {
            patch->text += "\r\n";
        }
        // Every kept line ends its own line: a last line without a line end, or one whose
        // content was left out, must not run into the line printed after it.
        if (!patch->text.ends_with('\n')) patch->text += '\n';
        return 0;
    } catch (...) {
        patch->failure = std::current_exception();
        return GIT_EUSER;
    }
}

std::int64_t unix_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

bool starts_with_dash(std::string_view text) {
    std::string_view rest = text;
    while (!rest.empty()) {
        size_t n = utf8::white_space_at(rest, 0);
        if (n == 0) break;
        rest.remove_prefix(n);
    }
    return rest.starts_with('-');
}

}  // namespace

std::optional<std::string> stash_message_branch(std::string_view message) {
    std::string_view rest = message;
    if (rest.starts_with("WIP on ")) rest.remove_prefix(7);
    if (rest.starts_with("On ")) rest.remove_prefix(3);
    size_t colon = rest.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view name = utf8::trim_white_space(rest.substr(0, colon));
    if (name.empty()) return std::nullopt;
    return std::string(name);
}

std::vector<StashEntry> stash_list(const std::string& path, std::optional<std::int64_t> now) {
    Repository repo = open_repo(path);
    std::set<std::string> branches = local_branch_names(repo.get());
    std::vector<StashRef> stashes = enumerate_stashes(repo.get());
    const std::int64_t at = now.value_or(unix_now());

    std::vector<StashEntry> entries;
    entries.reserve(stashes.size());
    for (const StashRef& stash : stashes) {
        StashEntry entry;
        entry.index = stash.index;
        entry.message = stash.message;
        entry.oid = oid_hex(&stash.oid);
        entry.branch = stash_message_branch(stash.message);
        entry.branch_exists = entry.branch && branches.contains(*entry.branch);

        Commit commit;
        if (git_commit_lookup(out(commit), repo.get(), &stash.oid) == 0) {
            entry.timestamp = static_cast<std::int64_t>(git_commit_time(commit.get()));
            entry.stale = at - entry.timestamp > kStashStaleSeconds;
            if (const git_oid* parent = git_commit_parent_id(commit.get(), 0)) entry.parent_oid = oid_hex(parent);
            for (Diff& diff : stash_diffs(repo.get(), commit.get())) {
                entry.files = saturating_add(entry.files, git_diff_num_deltas(diff.get()));
                DiffStats stats;
                if (git_diff_get_stats(out(stats), diff.get()) == 0) {
                    entry.additions = saturating_add(entry.additions, git_diff_stats_insertions(stats.get()));
                    entry.deletions = saturating_add(entry.deletions, git_diff_stats_deletions(stats.get()));
                }
            }
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::uint32_t stash_count(git_repository* repo) {
    const std::size_t n = enumerate_stashes(repo).size();
    return n > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(n);
}

StashShow stash_show(const std::string& path, std::uint32_t index) {
    const std::string not_found = fmt::format("stash {} not found", index);
    Repository repo = open_repo(path);
    std::optional<git_oid> oid;
    for (const StashRef& stash : enumerate_stashes(repo.get())) {
        if (stash.index == index) {
            oid = stash.oid;
            break;
        }
    }
    if (!oid) throw AppError::invalid(not_found);

    StashShow show;
    bool found = false;
    for (StashEntry& entry : stash_list(path)) {
        if (entry.index == index) {
            show.entry = std::move(entry);
            found = true;
            break;
        }
    }
    if (!found) throw AppError::invalid(not_found);

    Commit commit;
    check(git_commit_lookup(out(commit), repo.get(), &*oid));
    for (Diff& diff : stash_diffs(repo.get(), commit.get())) {
        append_files(diff.get(), show.files);
        PatchText patch{std::move(show.diff), nullptr};
        int rc = git_diff_print(diff.get(), GIT_DIFF_FORMAT_PATCH, keep_line, &patch);
        if (patch.failure) std::rethrow_exception(patch.failure);
        check(rc);
        show.diff = std::move(patch.text);
    }
    return show;
}

namespace {

constexpr const char* kEmptyTreeId = "4b825dc642cb6eb9a060e54bf8d69288fbee4904";

// A `git` child on the held index (or on `index_file`; none named where empty), its output as it
// is (a list of names need not be UTF-8). Throws AppError Git with git's words when it fails.
std::string git_bytes(const std::string& workdir, const std::vector<std::string>& args, const std::string& index_file,
                      const std::optional<std::string>& input = std::nullopt,
                      const std::map<std::string, std::string>& extra_env = {}) {
    refuse_waiting_run(workdir, args,
                       {.index_file = index_file.empty() ? std::nullopt : std::optional(index_file),
                        .input = input,
                        .env = extra_env});
    process::Command cmd;
    cmd.program = "git";
    cmd.args = args;
    cmd.env = git_child_env();
    for (const auto& [name, value] : extra_env) cmd.env[name] = value;
    if (index_file.empty()) cmd.env["GIT_INDEX_FILE"] = std::nullopt;
    else cmd.env["GIT_INDEX_FILE"] = index_file;
    cmd.cwd = workdir;
    cmd.input = input;
    auto run = process::run(cmd);
    if (!run) throw AppError::io_errno(run.error().code);
    if (!run->success()) {
        std::string said(utf8::trim_white_space(utf8::lossy(run->err)));
        if (said.starts_with("fatal: ")) said.erase(0, 7);
        throw AppError::git(said.empty() ? "git " + args.front() + " failed" : said);
    }
    return std::move(run->out);
}

std::string git_line(const std::string& workdir, const std::vector<std::string>& args, const std::string& index_file,
                     const std::map<std::string, std::string>& extra_env = {}) {
    return std::string(utf8::trim_white_space(utf8::lossy(git_bytes(workdir, args, index_file, std::nullopt, extra_env))));
}

std::vector<std::string> nul_list(const std::string& text) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\0', start);
        names.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return names;
}

// ORIG_HEAD and HEAD moved as a plain `git reset` (hard or mixed) moves them, HEAD staying where
// it is: ORIG_HEAD in a transaction of its own, on the value it held ("reset: updating
// ORIG_HEAD"), a failure there said and passed over, but for a reference-transaction hook
// refusing it, which ends git's reset there (HEAD unmoved, Git thrown in git's words); then HEAD
// (and the branch it names), with git's reflog entry "reset: moving to HEAD", whose failure
// throws Git in git's words. git's push resets so once the stash is stored, its apply restoring
// the index before its merge. Nothing where HEAD names no commit. Where `said` is given, what the
// updates say (a hook's words) is added to it, and a failure's words are all of it, as git's
// push, whose hooks spoke before, says them.
void move_refs_as_reset_does(const std::string& workdir, std::string* said = nullptr) {
    const GitOutput head = run_git(workdir, {"rev-parse", "-q", "--verify", "HEAD^{commit}"});
    if (head.exit_code != 0) return;
    const std::string id(utf8::trim_white_space(head.stdout));
    std::vector<std::string> orig{"update-ref", "-m", "reset: updating ORIG_HEAD", "ORIG_HEAD", id};
    if (const GitOutput was = run_git(workdir, {"rev-parse", "-q", "--verify", "ORIG_HEAD"}); was.exit_code == 0)
        orig.emplace_back(utf8::trim_white_space(was.stdout));
    auto gits_words = [said](const GitOutput& run, const char* otherwise) {
        std::string_view words = utf8::trim_white_space(said ? *said : run.stderr);
        if (words.starts_with("fatal: ")) words.remove_prefix(7);
        return AppError::git(std::string(words.empty() ? otherwise : words));
    };
    const GitOutput orig_moved = run_git(workdir, orig);
    if (said) *said += orig_moved.stderr;
    if (orig_moved.exit_code != 0 && orig_moved.stderr.find("fatal: ref updates aborted by hook") != std::string::npos)
        throw gits_words(orig_moved, "cannot move ORIG_HEAD");
    const GitOutput moved = run_git(workdir, {"update-ref", "-m", "reset: moving to HEAD", "HEAD", id, id});
    if (said) *said += moved.stderr;
    if (moved.exit_code != 0) throw gits_words(moved, "cannot move HEAD");
}

void put_index_bytes(const std::string& path, std::string_view bytes, const struct stat& was);
struct stat stat_of(const std::string& path);

// Puts in the lock file `held` the index at `index_path` as it stands where it is a sparse index,
// as git reads it, folded and with the cache of trees it keeps (a held index starts unfolded,
// without it).
void held_as_it_stands(const std::string& index_path, const std::string& held) {
    IndexListing listing;
    IndexLayout layout;
    if (!listing.file.open(index_path) || !parse_index_layout(listing, &layout) || !layout.sparse) return;
    put_index_bytes(held, listing.bytes(), stat_of(index_path));
}

// `git stash push` itself on the held index, for what the push below does not reach: a sparse
// checkout switched on without its patterns file, and a reset beside a skip-worktree bit set by
// hand that git's read refuses otherwise than for a file not up to date. Throws AppError Git with
// git's words when it fails.
void index_stash_push_through_git(const std::string& workdir, LockedIndex& index, const std::string& message,
                                  bool include_untracked) {
    std::vector<std::string> args{"stash", "push", "-q"};
    if (include_untracked) args.push_back("-u");
    args.insert(args.end(), {"-m", message});
    // git's push with nothing to save says so only when not quiet, and succeeds all the same: the
    // stash's log, read before and after, tells whether it stored one.
    auto stash_log = [&] {
        const GitOutput listed = run_git(workdir, {"reflog", "show", "--format=%H", "refs/stash", "--"});
        return listed.exit_code == 0 ? listed.stdout : std::string();
    };
    const std::string before = stash_log();
    const std::string& held = index.lock().index_file();
    held_as_it_stands(held.substr(0, held.size() - std::string_view(".lock").size()), held);
    const GitOutput run = run_git(workdir, args, {.index_file = held});
    index.commit();
    if (run.exit_code != 0) {
        std::string_view said = utf8::trim_white_space(run.stderr.empty() ? run.stdout : run.stderr);
        if (said.starts_with("error: ")) said.remove_prefix(7);
        throw AppError::git(std::string(said.empty() ? "git stash push failed" : said));
    }
    if (stash_log() == before) throw AppError::git(std::string(kNothingToStashMessage));
}

// Where git names the temporary index of a stash's push or apply (`index.stash.<its process id>`
// beside the repository's index), as a hook it runs is handed the name: `.git/` for a Git folder
// at the work tree's top, or the Git folder's own full name where the work tree's `.git` is a
// file naming it (a linked worktree's `.git/worktrees/<name>`, a Git folder kept apart), as git
// reads that file. None for any other shape (a link in `.git`'s place), which is git's.
std::optional<std::string> stash_index_folder(git_repository* repo, const std::string& workdir) {
    const std::string git_folder = git_repository_path(repo);
    struct stat st {};
    if (::lstat((workdir + ".git").c_str(), &st) != 0) return std::nullopt;
    if (S_ISDIR(st.st_mode)) {
        if (git_folder != workdir + ".git/") return std::nullopt;
        return std::string(".git/");
    }
    if (!S_ISREG(st.st_mode)) return std::nullopt;
    char* real = ::realpath(git_folder.c_str(), nullptr);
    if (!real) return std::nullopt;
    std::string folder(real);
    std::free(real);
    return folder + "/";
}

// Whether a push in a sparse checkout switched on without its patterns file is, to git's push, one
// without a sparse checkout: with nothing where that file goes git applies no patterns, and its
// push and reset write the index, the files and the hook's runs as with the sparse checkout off.
// Not in a sparse index, nor where anything stands in that file's place, which git reads as it
// can. A skip-worktree bit keeps it so only on an entry as HEAD has it whose path holds nothing:
// each of git's reads of the index takes the bit away from an entry whose file is there, and its
// reset writing an entry's file under the bit leaves it without the bit (the sparse checkout off,
// the bit stays in both).
bool unpatterned_checkout_plain(git_repository* repo, git_index* index) {
    struct stat st {};
    if (::lstat((std::string(git_repository_path(repo)) + "info/sparse-checkout").c_str(), &st) == 0 ||
        (errno != ENOENT && errno != ENOTDIR))
        return false;
    if (sparse_index_on(repo)) return false;
    Object head_tree;
    std::optional<WorktreeWriter> look;
    for (std::size_t i = 0, n = git_index_entrycount(index); i < n; ++i) {
        const git_index_entry* e = git_index_get_byindex(index, i);
        if (!e) return false;
        if (!(e->flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE)) continue;
        if (git_index_entry_stage(e) != 0 || e->mode == GIT_FILEMODE_COMMIT) return false;
        if (!head_tree && git_revparse_single(out(head_tree), repo, "HEAD^{tree}") != 0) {
            git_error_clear();
            return false;
        }
        TreeEntry at_head;
        const int found = git_tree_entry_bypath(out(at_head), object_as<git_tree>(head_tree.get()), e->path);
        git_error_clear();
        if (found != 0 || git_tree_entry_filemode(at_head.get()) != static_cast<git_filemode_t>(e->mode) ||
            !git_oid_equal(git_tree_entry_id(at_head.get()), &e->id))
            return false;
        if (!look) look.emplace(repo);
        const WorktreeWriter::Found there = look->look(e->path);
        if (there.kind != WorktreeWriter::Kind::Missing || !there.blocked_at.empty()) return false;
    }
    return true;
}

// Whether a push beside a post-index-change hook is the writer's: git's push then writes the
// index, and runs the hook, at steps the writer takes in turn, and names its temporary index
// `index.stash.<its process id>` beside the index (stash_index_folder). A Git folder of another
// shape, a sparse index git does not read folded as it stands or a sparse checkout without its
// patterns file (but one that is to git's push as none, unpatterned_checkout_plain),
// skip-worktree bits on entries HEAD has otherwise whose path holds a link or lies beyond what is
// neither a folder, a link nor a file (or whose file git's reset judges by when the index was
// written), and submodules whose path holds a link or a file or lies beyond one leave
// the push to git. An unmerged index git's push refreshes and writes (the hook
// run once) before it refuses it. A reference-transaction hook beside it sees the stash stored once every index
// is written, then the reset's ORIG_HEAD and HEAD once its index is: the writer's steps in that
// order too.
//
// Entries only meant to be added (`git add -N`) fail git's push as it reads the index's tree
// into its own index for the work tree's changes, before it writes that index: an entry only
// meant to be added never is up to date, and the first one whose path holds anything is named
// ("Entry '<path>' not uptodate. Cannot merge."). One whose path holds nothing passes that read
// and git's push goes on without it, as the writer's does: the work tree's changes are taken on
// an index of the index's tree, which the entry is no part of, and the reset to HEAD drops it.
// One beyond a link or a file on the way is git's to judge, and leaves the push to git.
struct PushBesideIndexHook {
    bool ours = false;
    std::string not_uptodate;  // the entry only meant to be added git's read refuses, if any
    bool gone_intent = false;  // an entry only meant to be added whose path holds nothing
    bool folded = false;       // a sparse index, which each write keeps folded as git keeps it
};

PushBesideIndexHook push_beside_index_hook_is_ours(git_repository* repo, const std::string& workdir,
                                                   git_index* index) {
    if (!stash_index_folder(repo, workdir)) return {};
    // A sparse checkout with its patterns leaves git's push writing the index at its usual steps,
    // and its reset applying the patterns as the writer's applies them. A bit on an entry the
    // index changed there is git's.
    const std::optional<SparsePatterns> patterns = SparsePatterns::of(repo);
    if (!patterns && sparse_checkout_on(repo) && !unpatterned_checkout_plain(repo, index)) return {};
    const bool sparse = patterns.has_value();
    std::optional<WorktreeWriter> look;
    // A sparse index git writes folded at each of those steps, as a git child given it folds the
    // index it writes: the writer's where git read the index folded as it stands (every entry
    // outside the patterns in a folder folded into one entry, whose folder is not there, and no
    // unmerged entry; with every entry inside them nothing folded, each write still marked as a
    // sparse index). Otherwise git's read unfolds the index, or folds it otherwise, as it
    // finds files outside the patterns: git's push.
    std::vector<std::string> folded;
    if (sparse && sparse_index_on(repo)) {
        if (git_index_has_conflicts(index)) return {};
        const GitOutput listed = run_git(workdir, {"ls-files", "--sparse", "-s", "-z"},
                                         {.config = {{"sparse.expectFilesOutsideOfPatterns", "true"},
                                                     {"core.hooksPath", "/dev/null"}}});
        if (listed.exit_code != 0) return {};
        for (const std::string& line : nul_list(listed.stdout)) {
            const std::size_t tab = line.find('\t');
            if (line.starts_with("040000 ") && tab != std::string::npos && line.ends_with('/'))
                folded.push_back(line.substr(tab + 1));
        }
        look.emplace(repo);
        for (const std::string& f : folded) {
            const WorktreeWriter::Found found = look->look(f.substr(0, f.size() - 1));
            if (found.kind != WorktreeWriter::Kind::Missing || !found.blocked_at.empty()) return {};
        }
        for (std::size_t i = 0, n = git_index_entrycount(index); i < n; ++i) {
            const git_index_entry* e = git_index_get_byindex(index, i);
            if (!e) return {};
            const std::string_view path(e->path);
            if (std::any_of(folded.begin(), folded.end(), [&](const std::string& f) { return path.starts_with(f); }))
                continue;
            if ((e->flags_extended & GIT_INDEX_ENTRY_INTENT_TO_ADD) ||
                !patterns->includes(path, e->mode == GIT_FILEMODE_COMMIT))
                return {};
            // A bit inside the patterns on an entry whose file is gone stays as git reads it, and
            // the reset takes it away and writes the file as the writer's does. One whose file is
            // there git's read takes away before anything is written: git's push.
            if (e->flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE) {
                const WorktreeWriter::Found found = look->look(e->path);
                if (found.kind != WorktreeWriter::Kind::Missing || !found.blocked_at.empty()) return {};
            }
        }
    }
    PushBesideIndexHook push{.ours = true, .folded = sparse && sparse_index_on(repo)};
    Object head_tree;
    bool head_looked_up = false;
    // A skip-worktree bit set by hand on an entry as HEAD has it leaves git's push and its reset
    // to HEAD writing the index at the same steps, that entry and its file left as they are, and
    // so does one on an entry the index changed whose file is gone (the reset writes HEAD's, or
    // drops an entry HEAD lacks). Where that file is there, the reset writes it or refuses it
    // (the stash stored, no index written) as its own read judges it by the entry's record,
    // which the writer's dry run of that read on the index as it is judges alike, but for an
    // entry recorded no earlier than the index was written: git's read then looks into the file
    // or not by how much later its own writes of the index come, which the push is git's for.
    struct stat index_st {};
    const bool index_dated = ::stat((std::string(git_repository_path(repo)) + "index").c_str(), &index_st) == 0;
    auto recorded_before_index = [&](const git_index_entry* e) {
        if (!index_dated) return false;
        // Whole seconds: a git that reads no nanoseconds finds an entry of the index's second racy.
        return static_cast<std::int64_t>(e->mtime.seconds) < static_cast<std::int64_t>(index_st.st_mtim.tv_sec);
    };
    auto look_up_head = [&] {
        if (!head_looked_up) {
            head_looked_up = true;
            if (git_revparse_single(out(head_tree), repo, "HEAD^{tree}") != 0) git_error_clear();
        }
    };
    auto as_at_head = [&](const git_index_entry* e) {
        look_up_head();
        if (!head_tree) return false;
        TreeEntry at_head;
        const int found = git_tree_entry_bypath(out(at_head), object_as<git_tree>(head_tree.get()), e->path);
        git_error_clear();
        return found == 0 && git_tree_entry_filemode(at_head.get()) == static_cast<git_filemode_t>(e->mode) &&
               git_oid_equal(git_tree_entry_id(at_head.get()), &e->id);
    };
    // Whether HEAD holds a file or a link on the way to `path` (a tree reusing a name as a folder
    // too, which git's own commands never make): git's reset writes there as its own read of that
    // tree has it.
    auto head_blocks = [&](const std::string& path) {
        look_up_head();
        if (!head_tree) return false;
        for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
            TreeEntry on_way;
            const int found =
                git_tree_entry_bypath(out(on_way), object_as<git_tree>(head_tree.get()), path.substr(0, slash).c_str());
            git_error_clear();
            if (found == 0 && git_tree_entry_type(on_way.get()) != GIT_OBJECT_TREE) return true;
        }
        return false;
    };
    for (std::size_t i = 0, n = git_index_entrycount(index); i < n; ++i) {
        const git_index_entry* e = git_index_get_byindex(index, i);
        if (!e) return {};
        // A submodule's entry git's push judges by its own look into the submodule, which writes
        // no index of the repository's; its folder (or its absence), kept by the writer's reset
        // as it stands, is the writer's where nothing but folders lies on its way.
        // One HEAD has whose path lies beyond a link git's update of its own index with the work
        // tree's changes refuses as it takes the submodule out ("'<path>' is beyond a symbolic
        // link"), before anything is stored: the writer's push runs that same update.
        if (e->mode == GIT_FILEMODE_COMMIT) {
            if (!look) look.emplace(repo);
            const WorktreeWriter::Found found = look->look(e->path);
            if (!found.blocked_at.empty()) {
                look_up_head();
                TreeEntry at_head;
                const bool in_head =
                    head_tree && git_tree_entry_bypath(out(at_head), object_as<git_tree>(head_tree.get()), e->path) == 0;
                git_error_clear();
                if (!in_head || git_tree_entry_filemode(at_head.get()) != GIT_FILEMODE_COMMIT ||
                    look->look(found.blocked_at).kind != WorktreeWriter::Kind::Link)
                    return {};
            } else if (found.kind != WorktreeWriter::Kind::Folder && found.kind != WorktreeWriter::Kind::Missing) {
                return {};
            }
        }
        if ((e->flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE) && (git_index_entry_stage(e) != 0 || !as_at_head(e))) {
            if (sparse || git_index_entry_stage(e) != 0 || e->mode == GIT_FILEMODE_COMMIT) return {};
            if (!look) look.emplace(repo);
            const WorktreeWriter::Found found = look->look(e->path);
            // Beyond a link git's update of its own index with the work tree's changes, which
            // takes in every entry HEAD has otherwise, refuses the path before anything is stored
            // ("'<path>' is beyond a symbolic link"): the writer's push runs that same update.
            // Beyond a file that update takes the entry out of the stash's work tree, and git's
            // reset refuses it as not up to date, or writes it where the file was taken away with
            // the untracked files: the writer's reset so (stash_through_git).
            if (!found.blocked_at.empty()) {
                const WorktreeWriter::Kind in_way = look->look(found.blocked_at).kind;
                if (in_way != WorktreeWriter::Kind::Link && in_way != WorktreeWriter::Kind::File) return {};
            } else if (found.kind != WorktreeWriter::Kind::Missing &&
                       (found.kind != WorktreeWriter::Kind::File || !recorded_before_index(e) ||
                        head_blocks(e->path))) {
                return {};
            }
        }
        if (git_index_entry_stage(e) != 0) continue;
        if (!(e->flags_extended & GIT_INDEX_ENTRY_INTENT_TO_ADD)) continue;
        if (!look) look.emplace(repo);
        const WorktreeWriter::Found found = look->look(e->path);
        // Beyond a link or a file git's read judges the entry by its own look at the path, the
        // link followed: passed only where nothing is there ("No such file"), refused otherwise
        // (beyond a file too). The writer only looks there, writing nothing beyond the link; its
        // reset leaves such a path alone, as the index's trees and HEAD's lack it.
        bool gone = found.kind == WorktreeWriter::Kind::Missing;
        if (!found.blocked_at.empty()) {
            struct stat st {};
            gone = ::lstat((std::string(git_repository_workdir(repo)) + e->path).c_str(), &st) != 0 && errno == ENOENT;
        }
        if (gone) {
            push.gone_intent = true;
            continue;
        }
        if (push.not_uptodate.empty()) push.not_uptodate = e->path;
    }
    return push;
}

// Throws Git where a regular file stands in the place of a folder of a path HEAD has that the work
// tree lacks (a tracked folder, a submodule's, made a file), unless the push takes that file away
// with the untracked files: putting the path back would replace the file, which the stash does
// not hold. Not where git's reset surely refuses, changing nothing: a skip-worktree bit on an
// entry HEAD has otherwise beyond such a file, which it finds not up to date. The index `held`
// (`index`) judges which paths the work tree lacks.
void refuse_files_lost_in_folders_place(git_repository* repo, const std::string& workdir, const std::string& held,
                                        git_index* index, bool include_untracked) {
    const GitOutput gone = run_git(workdir, {"diff-index", "--name-only", "-z", "--diff-filter=D",
                                             "--ignore-submodules=dirty", "HEAD", "--"},
                                   {.index_file = held});
    if (gone.exit_code != 0) return;  // no HEAD: git's push fails before its reset
    std::optional<WorktreeWriter> look;
    std::map<std::string, bool> stays;  // each file in a folder's place: whether the push leaves it
    auto file_staying_in_way = [&](const char* path) -> std::optional<std::string> {
        if (!look) look.emplace(repo);
        const WorktreeWriter::Found found = look->look(path);
        if (found.blocked_at.empty()) return std::nullopt;
        auto [at, added] = stays.try_emplace(found.blocked_at, false);
        if (added)
            at->second = look->look(found.blocked_at).kind == WorktreeWriter::Kind::File &&
                         (!include_untracked || git_bytes(workdir, {"ls-files", "-o", "-z", "--exclude-standard",
                                                                    "--", ":(literal)" + found.blocked_at},
                                                          held)
                                                    .empty());
        return at->second ? std::optional<std::string>(found.blocked_at) : std::nullopt;
    };
    std::optional<std::pair<std::string, std::string>> lost;
    for (const std::string& path : nul_list(gone.stdout)) {
        if (path.find('/') == std::string::npos) continue;
        if (const auto file = file_staying_in_way(path.c_str())) {
            lost.emplace(path, *file);
            break;
        }
    }
    if (!lost) return;
    Object head_tree;
    if (git_revparse_single(out(head_tree), repo, "HEAD^{tree}") != 0) git_error_clear();
    for (std::size_t i = 0, n = git_index_entrycount(index); head_tree && i < n; ++i) {
        const git_index_entry* e = git_index_get_byindex(index, i);
        if (!e || !(e->flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE) || git_index_entry_stage(e) != 0) continue;
        TreeEntry at_head;
        const int found = git_tree_entry_bypath(out(at_head), object_as<git_tree>(head_tree.get()), e->path);
        git_error_clear();
        if (found == 0 && git_tree_entry_filemode(at_head.get()) == static_cast<git_filemode_t>(e->mode) &&
            git_oid_equal(git_tree_entry_id(at_head.get()), &e->id))
            continue;
        if (file_staying_in_way(e->path)) return;
    }
    throw AppError::git(fmt::format("cannot stash: putting '{}' back would replace the file '{}', which the stash "
                                    "does not hold",
                                    lost->first, lost->second));
}

// Whether a file looked at `before` and `after` was written anew in between (a `git` child
// writes an index through a lock file it renames over it).
bool rewritten(const struct stat& before, const struct stat& after) {
    return after.st_ino != before.st_ino || after.st_size != before.st_size ||
           after.st_mtim.tv_sec != before.st_mtim.tv_sec || after.st_mtim.tv_nsec != before.st_mtim.tv_nsec;
}

struct stat stat_of(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throw AppError::io_errno(errno);
    return st;
}

// Puts `bytes` in the index file at `path` in place of what it holds, with the times `was` holds:
// git judges by an index's time which entries may have changed in the instant it was written.
// `path` may be the held lock file: written in one step against an ending on a signal, which must
// not find it back once it has taken it away.
void put_index_bytes(const std::string& path, std::string_view bytes, const struct stat& was) {
    termination::HeldLockFile::by_name([&] {
        {
            std::ofstream to(path, std::ios::binary | std::ios::trunc);
            to.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            if (!to.flush()) throw AppError::io("the index cannot be written");
        }
        const struct timespec times[2] = {was.st_atim, was.st_mtim};
        if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) throw AppError::io_errno(errno);
    });
}

// The index file at `path` marked as a sparse index (an "sdir" extension after the others), as
// git marks an index without entries that it keeps sparse, and a git child does not.
void mark_sparse(const std::string& path) {
    const struct stat was = stat_of(path);
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
        if (in.bad()) throw AppError::io("the index cannot be read");
    }
    IndexListing listing;
    listing.owned = std::make_shared<const std::string>(bytes);
    IndexLayout layout;
    if (!parse_index_layout(listing, &layout)) throw AppError::git("the index cannot be read");
    if (layout.sparse) return;
    constexpr std::size_t kIdSize = 20;
    bytes.resize(bytes.size() - kIdSize);
    bytes.append("sdir\0\0\0\0", 8);
    // (An index written without its trailing hash, `index.skipHash`, keeps none.)
    bytes += layout.skip_hash ? std::string(kIdSize, '\0') : digest::sha1(bytes);
    put_index_bytes(path, bytes, was);
}

// Whether the index file at `path` keeps a whole cache of trees (every folder's tree known).
bool cache_tree_whole(const std::string& path) {
    IndexListing listing;
    IndexLayout layout;
    if (!listing.file.open(path) || !parse_index_layout(listing, &layout) || !listing.cache_tree) return false;
    return std::all_of(listing.cache_tree->nodes.begin(), listing.cache_tree->nodes.end(),
                       [](const CacheTreeNode& node) { return node.id.has_value(); });
}

}  // namespace

namespace {
std::mutex& stash_index_names_mutex() {
    static std::mutex m;
    return m;
}
std::set<unsigned long>& stash_index_numbers_taken() {
    static std::set<unsigned long> numbers;
    return numbers;
}
}  // namespace

StashIndexName::StashIndexName(std::string folder) : folder_(std::move(folder)) {
    const std::lock_guard guard(stash_index_names_mutex());
    number_ = static_cast<unsigned long>(::getpid());
    while (!stash_index_numbers_taken().insert(number_).second) ++number_;
}

StashIndexName::~StashIndexName() {
    const std::lock_guard guard(stash_index_names_mutex());
    stash_index_numbers_taken().erase(number_);
}

void stash_through_git(const std::string& path, const std::string& message, bool include_untracked) {
    Repository repo = open_repo(path);
    const char* workdir_text = git_repository_workdir(repo.get());
    if (!workdir_text) throw AppError::git("cannot stash changes in a repository without a work tree");
    const std::string workdir = workdir_text;
    // Beside a hook git's push runs the index is let go and taken again where git's push holds no
    // lock (around the stash's store, the hook's runs): `index` names the one held now.
    std::optional<LockedIndex> locked;
    locked.emplace(repo.get());
    LockedIndex* index = &*locked;
    const std::string held = index->lock().index_file();
    const bool ref_hook = hook_stands(workdir, {}, {"reference-transaction"});
    // git's push runs this hook each time it writes the index, a temporary one of a name of its
    // own making among them (an unmerged one too, before it refuses it): the writer runs it at
    // the same steps where it can tell them, and leaves the push to git elsewhere.
    const bool index_hook = hook_stands(workdir, {}, {"post-index-change"});
    std::vector<std::string> untracked;
    // A repository nested in the work tree ("inner/") is its own: it stays where it is, as git's
    // push leaves it (its files and its Git folder whole). Beside the hook git's push hands it to
    // its `git update-index` of the untracked files all the same, which passes over it saying so
    // ("Ignoring path inner/"): `listed` holds every name in git's order, for that update.
    bool nested = false;
    std::string listed;
    auto list_untracked = [&] {
        for (std::string& name : nul_list(git_bytes(workdir, {"ls-files", "-o", "-z", "--exclude-standard"}, held))) {
            if (name.empty()) continue;
            listed += name + '\0';
            if (name.ends_with('/')) nested = true;
            else untracked.push_back(std::move(name));
        }
    };
    // Beside the hook the untracked files are listed first: git's push tells whether it finds
    // changes before it writes the index again, a nested repository counting for one.
    if (index_hook && include_untracked) list_untracked();
    // git's push puts the tree back through `git reset --hard`, which makes the folders of each
    // path HEAD has whatever stands in their place: a file there that the stash does not hold (not
    // taken with the untracked files) would be lost. Such a push is refused before anything is
    // written. (An unmerged index git's push refuses itself.)
    if (!git_index_has_conflicts(index->get()))
        refuse_files_lost_in_folders_place(repo.get(), workdir, held, index->get(), include_untracked);
    PushBesideIndexHook beside_hook;
    if (index_hook) beside_hook = push_beside_index_hook_is_ours(repo.get(), workdir, index->get());
    if (index_hook && !beside_hook.ours) {
        index_stash_push_through_git(workdir, *index, message, include_untracked);
        return;
    }
    // An unmerged index is refused as git's push refuses it, a line for each path. Beside the
    // hook git's push has refreshed and written the index first, the hook run once with no lock
    // held, and what it said goes before those lines.
    if (git_index_has_conflicts(index->get())) {
        std::string said;
        std::set<std::string> named;
        for (std::size_t i = 0, n = git_index_entrycount(index->get()); i < n; ++i) {
            const git_index_entry* e = git_index_get_byindex(index->get(), i);
            if (e && git_index_entry_stage(e) != 0 && named.insert(e->path).second)
                said += (said.empty() ? "" : "\n") + std::string(e->path) + ": needs merge";
        }
        if (index_hook) {
            (void)run_git(workdir, {"update-index", "-q", "--refresh", "--force-write-index"},
                          {.config = {{"index.sparse", "false"}, {"core.hooksPath", "/dev/null"}}, .index_file = held});
            index->commit();
            locked.reset();
            said = run_hook(workdir, "post-index-change", {"0", "0"}).stderr + said;
        }
        throw AppError::git(std::string(utf8::trim_white_space(said)));
    }
    const std::optional<SparsePatterns> sparse = SparsePatterns::of(repo.get());
    // Switched on without a patterns file, git's reset reads the checkout otherwise, but for one
    // that is to git's push as no sparse checkout.
    if (!sparse && sparse_checkout_on(repo.get()) && !unpatterned_checkout_plain(repo.get(), index->get())) {
        index_stash_push_through_git(workdir, *index, message, include_untracked);
        return;
    }
    // What the push's reset to HEAD must know of the skip-worktree bits as they are now: in a
    // sparse checkout the entries left out without their file (an entry back inside the patterns
    // gets its file again); without one, the bits set by hand, which the reset keeps, on entries
    // it leaves as they are and on those the index changed (`by_hand_changed`), whose files it
    // writes or takes away where they are missing or up to date by their record. git judges that
    // by its stat checks and the index file's time; its own read, run dry on the held copy before
    // anything rewrites it, judges the same. A file it finds otherwise refuses the reset once the
    // stash is stored, as git's push refuses it.
    std::set<std::string> skipped, by_hand_changed;
    bool by_hand_present = false, beyond_taken_file = false;
    {
        Object head_object;
        if (git_revparse_single(out(head_object), repo.get(), "HEAD^{tree}") != 0) git_error_clear();
        WorktreeWriter look(repo.get());
        for (std::size_t i = 0, n = git_index_entrycount(index->get()); i < n; ++i) {
            const git_index_entry* e = git_index_get_byindex(index->get(), i);
            if (!e || !(e->flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE)) continue;
            if (sparse) {
                if (look.look(e->path).kind == WorktreeWriter::Kind::Missing) skipped.insert(e->path);
                continue;
            }
            // Each out() handle is filled when its statement ends: the lookup is a statement.
            TreeEntry at_head;
            const int found =
                head_object ? git_tree_entry_bypath(out(at_head), object_as<git_tree>(head_object.get()), e->path) : -1;
            git_error_clear();
            const bool same = found == 0 &&
                              git_tree_entry_filemode(at_head.get()) == static_cast<git_filemode_t>(e->mode) &&
                              git_oid_equal(git_tree_entry_id(at_head.get()), &e->id);
            if (!same) {
                by_hand_changed.insert(e->path);
                const WorktreeWriter::Found found = look.look(e->path);
                if (found.kind != WorktreeWriter::Kind::Missing) {
                    by_hand_present = true;
                } else if (!found.blocked_at.empty() &&
                           look.look(found.blocked_at).kind == WorktreeWriter::Kind::File) {
                    // A file in the way of its folders: git's reset refuses the entry as not up to
                    // date where that file stays, and writes it (or drops it) where the push took
                    // the file away with the untracked files.
                    const bool taken_away =
                        include_untracked &&
                        !git_bytes(workdir, {"ls-files", "-o", "-z", "--exclude-standard", "--",
                                             ":(literal)" + found.blocked_at},
                                   held)
                             .empty();
                    (taken_away ? beyond_taken_file : by_hand_present) = true;
                }
            }
            skipped.insert(e->path);
        }
    }
    // The dry run below reads the tree as it stands, where git's reset reads it once the
    // untracked files are gone: git's push judges it.
    if (by_hand_present && beyond_taken_file) {
        index_stash_push_through_git(workdir, *index, message, include_untracked);
        return;
    }
    // git's reset refuses a file its read finds not up to date: git's push has stored the stash
    // and taken the untracked files away by then, and leaves the rest as it stands. Any other
    // refusal is git's push's to make.
    std::string reset_refused;
    if (by_hand_present) {
        const GitOutput dry = run_git(workdir, {"read-tree", "-n", "--reset", "-u", "HEAD"}, {.index_file = held});
        if (dry.exit_code != 0) {
            const std::string_view said = utf8::trim_white_space(dry.stderr);
            bool not_uptodate = !said.empty();
            std::size_t at = 0;
            while (not_uptodate && at < said.size()) {
                std::size_t end = said.find('\n', at);
                if (end == std::string_view::npos) end = said.size();
                const std::string_view line = said.substr(at, end - at);
                not_uptodate = line.starts_with("error: Entry '") && line.ends_with("' not uptodate. Cannot merge.");
                at = end + 1;
            }
            if (!not_uptodate) {
                index_stash_push_through_git(workdir, *index, message, include_untracked);
                return;
            }
            reset_refused = std::string(said) + "\nfatal: Could not reset index file to revision 'HEAD'.";
        }
    }
    const std::string scratch = held + ".stash";
    struct Scratch {
        std::string file;
        ~Scratch() { ::unlink(file.c_str()); }
    } scratch_w{scratch + "-w"}, scratch_u{scratch + "-u"};

    // The stash as git's own push makes it: the index's tree on HEAD, the work tree's changes of
    // tracked files on top of it, the untracked files (not ignored) in a commit of their own.
    const bool born = run_git(workdir, {"rev-parse", "-q", "--verify", "HEAD^{commit}"}).exit_code == 0;
    if (!born && !index_hook) throw AppError::git("You do not have the initial commit yet");
    // Beside a post-index-change hook the index is put in place and the hook run where git's push
    // writes it, the lock let go while the hook runs (git holds none there) and taken again. What
    // the hook says goes before git's words where the push then fails, as git's push says it.
    std::string hooks_said;
    auto hook_ran = [&](const char* updated_workdir) {
        hooks_said += run_hook(workdir, "post-index-change", {updated_workdir, "0"}).stderr;
    };
    auto index_written = [&](const char* updated_workdir) {
        index->commit();
        locked.reset();
        hook_ran(updated_workdir);
        locked.emplace(repo.get());
        index = &*locked;
    };
    // `git update-index` of the names in `listed` on `index_file`, which runs the hook itself
    // where it writes it.
    auto update_index = [&](std::vector<std::string> args, const std::string& index_file, const std::string& listed) {
        if (!index_hook) {
            git_bytes(workdir, args, index_file, listed);
            return;
        }
        const GitOutput run = run_git(workdir, args, {.index_file = index_file, .input = listed});
        hooks_said += run.stderr;
        if (run.exit_code != 0) throw AppError::git(std::string(utf8::trim_white_space(hooks_said)));
    };
    // In a sparse index git writes each index folded as it read it, the cache of trees it read
    // kept as it was (the held index starts unfolded, without it): a git child that writes the
    // held index is handed the index as it stands, and folds it again as it writes it.
    const char* const folds = beside_hook.folded ? "true" : "false";
    const std::string repository_index = git_repository_path(repo.get()) + std::string("index");
    auto held_folded = [&] {
        if (beside_hook.folded) held_as_it_stands(repository_index, held);
    };
    // The tree of the index `name` (at `file`), which git's push works out writing the index where
    // its cache of trees is not whole. Of a sparse index `git write-tree` writes none: where git's
    // push writes one the index is handed to it unfolded (as the library reads it), and it writes
    // it folded again, with the whole cache, as git's push writes it.
    auto tree_of = [&](const std::string& name, const std::string& file) {
        if (beside_hook.folded && !cache_tree_whole(file))
            if (const std::shared_ptr<const std::string> plain = library_index_bytes(file))
                put_index_bytes(file, *plain, stat_of(file));
        return git_line(workdir, {"-c", "core.hooksPath=/dev/null", "write-tree"}, name);
    };
    auto refreshed_and_written = [&] {
        held_folded();
        (void)run_git(workdir, {"update-index", "-q", "--refresh", "--force-write-index"},
                      {.config = {{"index.sparse", folds}, {"core.hooksPath", "/dev/null"}}, .index_file = held});
        index_written("0");
    };
    // Whether git's push finds changes of tracked files to stash, staged or not: a submodule's
    // (its commit staged too) counts for none, so that a push with nothing else stores nothing.
    auto tracked_changes = [&] {
        const RunOptions on_held{.index_file = held};
        return run_git(workdir, {"diff-index", "--cached", "--quiet", "--ignore-submodules", "HEAD", "--"}, on_held)
                       .exit_code != 0 ||
               run_git(workdir, {"diff-files", "--quiet", "--ignore-submodules"}, on_held).exit_code != 0;
    };
    bool changes = false;
    if (index_hook) {
        // git's push writes the index it refreshed, looks for changes (where it finds none it
        // stores nothing), and refreshes and writes it again as it makes the stash.
        // Where HEAD names no commit its look for changes finds some, and it fails once it has
        // written the index again, saying nothing quiet: the hooks' words, then the push's own.
        refreshed_and_written();
        changes = tracked_changes();
        if (!changes && untracked.empty() && !nested) throw AppError::git(std::string(kNothingToStashMessage));
        refreshed_and_written();
        if (!born)
            throw AppError::git(std::string(utf8::trim_white_space(hooks_said + "You do not have the initial commit yet")));
    } else {
        refresh_index_through_git(workdir, index->lock());
        changes = tracked_changes();
    }
    const std::string head = git_line(workdir, {"rev-parse", "HEAD^{commit}"}, held);
    // Where nothing names who signs, git's stash signs "git stash <git@stash>" (its store on its
    // own would not: the reflog entry too).
    const std::map<std::string, std::string> signer = stash_identity_fallback(repo.get());
    const std::string head_tree = git_line(workdir, {"rev-parse", "HEAD^{tree}"}, held);
    const GitOutput branch_run = run_git(workdir, {"symbolic-ref", "-q", "--short", "HEAD"});
    const std::string branch = branch_run.exit_code == 0 ? std::string(utf8::trim_white_space(branch_run.stdout)) : "(no branch)";
    const std::string on = branch + ": " + git_line(workdir, {"log", "-1", "--no-show-signature", "--format=%h %s", head}, held);
    // The entries as they are now: the reset keeps the record of each one it leaves as it is.
    std::map<std::string, git_index_entry> kept_records;
    check(git_index_read(index->get(), 1));
    for (std::size_t i = 0, n = git_index_entrycount(index->get()); i < n; ++i)
        if (const git_index_entry* e = git_index_get_byindex(index->get(), i); e && git_index_entry_stage(e) == 0)
            kept_records.emplace(e->path, *e);

    // The index's tree: where git's push works it out anew it writes the index (a `git
    // write-tree` writes it then too, replacing the lock file).
    // (The held index starts unfolded: a sparse index is handed on as it stands where its cache of
    // trees is whole.)
    if (cache_tree_whole(repository_index)) held_folded();
    const struct stat unwritten = stat_of(held);
    const std::string index_tree = tree_of(held, held);
    if (index_hook && rewritten(unwritten, stat_of(held))) index_written("0");
    // Beside the hook the rest is made as git's push makes it, on an index of its own named as git
    // names its own and with no lock held on the repository's: the untracked files first, then
    // the work tree's changes on the index's entries. A `git update-index` there runs the hook
    // itself, handed that index, where it writes it.
    std::optional<StashIndexName> temp_name;
    std::optional<Scratch> temp_file;
    const std::string reads = index_hook ? std::string() : held;
    if (index_hook) {
        index->commit();
        locked.reset();
        index = nullptr;
        temp_name.emplace(*stash_index_folder(repo.get(), workdir));
        temp_file.emplace(temp_name->file(workdir));
    }
    const std::string index_commit =
        git_line(workdir, {"commit-tree", index_tree, "-p", head, "-m", "index on " + on}, reads, signer);

    std::optional<std::string> untracked_commit;
    std::string worktree_tree;
    auto save_untracked = [&] {
        if (!index_hook) list_untracked();
        const std::string into = index_hook ? temp_name->name() : scratch_u.file;
        if (!index_hook && !changes && untracked.empty())
            throw AppError::git(std::string(kNothingToStashMessage));
        // git makes the commit of untracked files whenever they are asked for, empty or not, in an
        // index begun anew (one its name's earlier holder left is no part of it).
        if (index_hook) ::unlink(temp_file->file.c_str());
        std::string tree(kEmptyTreeId);
        if (!untracked.empty() || (index_hook && nested))
            update_index({"update-index", "-z", "--add", "--remove", "--stdin"}, into, listed);
        if (!untracked.empty()) {
            tree = tree_of(into, index_hook ? temp_file->file : scratch_u.file);
        } else if (index_hook) {
            // git's push writes its index of the untracked files as it works out their tree even
            // where it holds none: no entries and the empty tree's cache, marked as a sparse index
            // in a sparse index as git marks its own.
            git_line(workdir, {"-c", "core.hooksPath=/dev/null", "write-tree"}, into);
            if (beside_hook.folded) mark_sparse(temp_file->file);
        }
        // git's push writes that index as it works out its tree, empty or not.
        if (index_hook) {
            hook_ran("0");
            ::unlink(temp_file->file.c_str());
        }
        untracked_commit = git_line(workdir, {"commit-tree", tree, "-m", "untracked files on " + on}, reads, signer);
    };
    if (index_hook && include_untracked) save_untracked();

    // git's read of the index's tree into its own index refuses an entry only meant to be added
    // before it writes that index: the push fails there, nothing stored, in what the hooks said
    // and git's words.
    if (!beside_hook.not_uptodate.empty())
        throw AppError::git(std::string(utf8::trim_white_space(
            hooks_said + "error: Entry '" + beside_hook.not_uptodate + "' not uptodate. Cannot merge.\n")));
    const std::string work_index = index_hook ? temp_name->name() : scratch_w.file;
    const std::string work_index_file = index_hook ? temp_file->file : scratch_w.file;
    if (beside_hook.gone_intent) {
        // git's own index holds the index's tree, which an entry only meant to be added is no
        // part of; the work tree's changes it takes are those of the repository's index, that
        // entry's among them (its update then finds nothing to write for it).
        git_line(workdir, {"-c", "core.hooksPath=/dev/null", "read-tree", index_tree}, work_index);
    } else {
        std::error_code ec;
        std::filesystem::copy_file(index_hook ? repository_index : held, work_index_file,
                                   std::filesystem::copy_options::overwrite_existing, ec);
        if (ec) throw AppError::io(fmt::format("cannot copy the index: {}", ec.message()));
    }
    // git's push writes its own index with the index's entries, the work tree's files left as
    // they are.
    if (index_hook) hook_ran("1");
    // A submodule's own work (its checked-out commit, its edits) is not the stash's: its entry stays
    // as the index has it, as git's push leaves it. One whose folder is gone is taken out, as
    // git's push takes it out (its reset then makes the folder again, empty).
    const std::string& changes_of = beside_hook.gone_intent ? repository_index : work_index;
    std::set<std::string> edited_names;
    for (std::string& name : nul_list(git_bytes(
             workdir, {"diff-index", "--name-only", "-z", "--ignore-submodules", "HEAD", "--"}, changes_of)))
        edited_names.insert(std::move(name));
    for (std::string& name :
         nul_list(git_bytes(workdir, {"diff-index", "--name-only", "-z", "--diff-filter=D", "--ignore-submodules=dirty",
                                      "HEAD", "--"},
                            changes_of)))
        edited_names.insert(std::move(name));
    // A HEAD entry the index no longer holds, where a folder now stands (a file staged as a folder
    // of files, or the link of a HEAD naming a path twice as a link and a folder, which the index
    // holds as the folder): git's push leaves it out of what it updates, and its update would
    // refuse the folder.
    {
        WorktreeWriter look(repo.get());
        for (auto at = edited_names.begin(); at != edited_names.end();) {
            bool held_entry = true;
            if (look.look(*at).kind == WorktreeWriter::Kind::Folder) {
                const std::vector<std::string> entries =
                    nul_list(git_bytes(workdir, {"ls-files", "-z", "--", ":(literal)" + *at}, work_index));
                held_entry = std::find(entries.begin(), entries.end(), *at) != entries.end();
            }
            at = held_entry ? std::next(at) : edited_names.erase(at);
        }
    }
    std::string edited;
    for (const std::string& name : edited_names) edited += name + '\0';
    if (!edited.empty())
        update_index({"update-index", "--ignore-skip-worktree-entries", "-z", "--add", "--remove", "--stdin"},
                     work_index, edited);
    const struct stat work_unwritten = stat_of(work_index_file);
    worktree_tree = tree_of(work_index, work_index_file);
    if (index_hook) {
        if (rewritten(work_unwritten, stat_of(work_index_file))) hook_ran("0");
        ::unlink(temp_file->file.c_str());
    }

    if (include_untracked && !index_hook) save_untracked();
    if (!changes && !untracked_commit)
        throw AppError::git(std::string(kNothingToStashMessage));

    const std::string subject = "On " + branch + ": " + message;
    std::vector<std::string> commit{"commit-tree", worktree_tree, "-p", head, "-p", index_commit};
    if (untracked_commit) commit.insert(commit.end(), {"-p", *untracked_commit});
    // git's stash holds its subject with no line break after it, as `-m` would add: the message
    // goes in as it is.
    const std::string stash(
        utf8::trim_white_space(utf8::lossy(git_bytes(workdir, commit, reads, subject, signer))));
    if (index_hook) {
        // The lock let go above: the index is taken again for the reset. What a
        // reference-transaction hook says as the stash is stored follows the other hooks' words,
        // all of them git's words where the store fails.
        const GitOutput stored =
            run_git(workdir, {"stash", "store", "-q", "-m", subject, stash}, {.env = signer});
        hooks_said += stored.stderr;
        if (stored.exit_code != 0) {
            std::string_view said = utf8::trim_white_space(hooks_said);
            if (said.starts_with("fatal: ")) said.remove_prefix(7);
            throw AppError::git(std::string(said.empty() ? "git stash store failed" : said));
        }
        locked.emplace(repo.get());
        index = &*locked;
    } else if (ref_hook) {
        // git's push stores the stash with the refreshed index written and no lock held, and the
        // hook sees no index named to it: so here too, the index then taken again for the reset.
        ::unlink(scratch_w.file.c_str());
        ::unlink(scratch_u.file.c_str());
        index->commit();
        git_bytes(workdir, {"stash", "store", "-q", "-m", subject, stash}, "", std::nullopt, signer);
        locked.reset();
        locked.emplace(repo.get());
        index = &*locked;
    } else {
        git_line(workdir, {"stash", "store", "-q", "-m", subject, stash}, held, signer);
    }
    if (!reset_refused.empty()) {
        WorktreeWriter writer(repo.get());
        for (const std::string& name : untracked) writer.remove(name);
        index->commit();
        // Beside the hook git's words follow what the hooks said; alone, the first line's
        // "error: " goes.
        throw AppError::git(index_hook ? std::string(utf8::trim_white_space(hooks_said + reset_refused))
                                       : reset_refused.substr(7));
    }

    // Then the tree goes back to HEAD, as git's push leaves it (the untracked files taken away
    // first, then every changed file given HEAD's version), written by the work tree's one writer.
    std::set<std::string> changed;
    for (const std::string& tree : {index_tree, worktree_tree}) {
        if (tree == head_tree) continue;
        for (std::string& name :
             nul_list(git_bytes(workdir, {"diff-tree", "-r", "--no-renames", "--name-only", "-z", head_tree, tree}, held)))
            changed.insert(std::move(name));
    }
    // Paths of the index the tree lacks: HEAD's tree is read into the index below (a plain index,
    // which the library reads; git makes a sparse one sparse again when it next writes it).
    git_line(workdir, {"-c", "index.sparse=false", "-c", "core.hooksPath=/dev/null", "read-tree", "HEAD"}, held);
    check(git_index_read(index->get(), 1));
    WorktreeWriter writer(repo.get());
    for (const std::string& name : untracked) writer.remove(name);
    // The read takes every skip-worktree bit away. git's reset applies a sparse checkout's
    // patterns: an entry outside them gets the bit and loses its file, whatever the file holds,
    // and one inside them that was left out gets its file back. Without a sparse checkout the
    // bits set by hand stay, their files untouched.
    std::set<std::string> outside;
    for (std::size_t i = 0, n = git_index_entrycount(index->get()); i < n; ++i) {
        auto* e = const_cast<git_index_entry*>(git_index_get_byindex(index->get(), i));
        if (!e) continue;
        if (auto was = kept_records.find(e->path);
            was != kept_records.end() && was->second.mode == e->mode && git_oid_equal(&was->second.id, &e->id)) {
            e->ctime = was->second.ctime;
            e->mtime = was->second.mtime;
            e->dev = was->second.dev;
            e->ino = was->second.ino;
            e->uid = was->second.uid;
            e->gid = was->second.gid;
            e->file_size = was->second.file_size;
        }
        const bool skip = sparse ? !sparse->includes(e->path, e->mode == GIT_FILEMODE_COMMIT) : skipped.contains(e->path);
        if (skip) e->flags_extended |= GIT_INDEX_ENTRY_SKIP_WORKTREE;
        if (sparse && skip) outside.insert(e->path);
        else if (sparse && skipped.contains(e->path)) changed.insert(e->path);
    }
    for (const std::string& name : outside) writer.remove(name);
    for (const std::string& name : changed) {
        const git_index_entry* entry = git_index_get_bypath(index->get(), name.c_str(), 0);
        if (!entry) {
            writer.remove(name);
            continue;
        }
        if ((entry->flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE) && !by_hand_changed.contains(name)) continue;
        const git_index_entry copy = *entry;
        const std::string entry_path = copy.path;
        git_index_entry written = copy;
        written.path = entry_path.c_str();
        const struct stat st = writer.write(written);
        record_written(index->get(), written, st);
    }
    index->save();
    refresh_index_through_git(workdir, index->lock());
    // git's reset leaves the trees of the index it wrote recorded in it, which a later write-tree
    // (an apply's) then finds whole and writes no index for.
    git_line(workdir, {"-c", "core.hooksPath=/dev/null", "write-tree"}, held);
    // In a sparse index git's reset writes the index folded (each folder outside the patterns
    // whose entries all lost their files one entry), beside the hook or not.
    if (beside_hook.folded || (sparse && sparse_index_on(repo.get())))
        git_line(workdir, {"-c", "index.sparse=true", "-c", "core.hooksPath=/dev/null", "update-index",
                           "--force-write-index"}, held);
    index->commit();
    // git's push resets through `git reset --hard`, which runs the hook once the index is in place,
    // then moves ORIG_HEAD and HEAD.
    if (index_hook) hook_ran("1");
    move_refs_as_reset_does(workdir, index_hook ? &hooks_said : nullptr);
}

void auto_stash(const std::string& path, const std::optional<std::string>& message, bool include_untracked) {
    // git makes the stash and puts the tree back as it makes and puts them: the index's tree, the
    // work tree's, the untracked files', and what stays afterwards.
    stash_through_git(path, message ? *message : std::string(kAutoStashMessage), include_untracked);
}

namespace {

std::optional<std::string> refusal_beside_a_base_naming_a_path_twice(const std::string& workdir,
                                                                      const std::string& stash, bool restore_index,
                                                                      const std::string& index_file);

// `git stash apply -q` of the stash at `index` on the held index: whether it left conflicts. A
// refusal (local edits in the way, no such stash) throws Git with git's words. Quiet, git runs no
// status of its own afterwards, which may write the index again; not `quiet`, it does (its words
// not kept). An apply onto a base naming a path twice that git's would take the folder's files
// away in is refused before git runs (refusal_beside_a_base_naming_a_path_twice).
bool apply_through_git(const std::string& path, std::uint32_t index, bool restore_index, bool quiet = true) {
    std::vector<std::string> args{"stash", "apply"};
    if (quiet) args.push_back("-q");
    if (restore_index) args.push_back("--index");
    args.push_back(fmt::format("stash@{{{}}}", index));
    IndexLock held = IndexLock::of_repository(path);
    if (std::optional<std::string> refused =
            refusal_beside_a_base_naming_a_path_twice(path, args.back(), restore_index, held.index_file()))
        throw AppError::git(*refused);
    auto unmerged_now = [&] {
        const GitOutput unmerged = run_git(path, {"ls-files", "-u", "-z"}, {.index_file = held.index_file()});
        return unmerged.exit_code == 0 && !unmerged.stdout.empty();
    };
    const bool conflicted_before = unmerged_now();
    const GitOutput run = run_git(path, args, {.index_file = held.index_file()});
    const bool conflicted = !conflicted_before && unmerged_now();
    held.commit();
    if (run.exit_code != 0 && !conflicted) {
        std::string_view said = utf8::trim_white_space(run.stderr);
        if (said.starts_with("error: ")) said.remove_prefix(7);
        throw AppError::git(std::string(said.empty() ? "git stash apply failed" : said));
    }
    return conflicted;
}

bool any_skip_worktree(git_index* index) {
    const std::size_t n = git_index_entrycount(index);
    for (std::size_t i = 0; i < n; ++i) {
        const git_index_entry* e = git_index_get_byindex(index, i);
        if (e && (e->flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE)) return true;
    }
    return false;
}

// What an index records of an entry, as a refresh may change it.
struct EntryRecord {
    std::string path;
    std::uint32_t ctime_s, ctime_ns, mtime_s, mtime_ns, dev, ino, mode, uid, gid, size;
    std::uint16_t flags, flags_extended;
    git_oid id;
};

// Whether a refresh that read the records `before` and wrote `after` changed one. A size of 0
// written over another is none: git smudges so the size of an entry it finds changed though its
// record says otherwise (racily clean), as it writes the index, which its refresh left alone.
bool records_changed(const std::vector<EntryRecord>& before, const std::vector<EntryRecord>& after) {
    if (before.size() != after.size()) return true;
    for (std::size_t i = 0; i < before.size(); ++i) {
        const EntryRecord &b = before[i], &a = after[i];
        if (b.path != a.path || b.ctime_s != a.ctime_s || b.ctime_ns != a.ctime_ns || b.mtime_s != a.mtime_s ||
            b.mtime_ns != a.mtime_ns || b.dev != a.dev || b.ino != a.ino || b.mode != a.mode || b.uid != a.uid ||
            b.gid != a.gid || (a.size != b.size && a.size != 0) || b.flags != a.flags ||
            b.flags_extended != a.flags_extended || !git_oid_equal(&b.id, &a.id))
            return true;
    }
    return false;
}

std::vector<EntryRecord> entry_records(git_index* index) {
    std::vector<EntryRecord> records;
    const std::size_t n = git_index_entrycount(index);
    for (std::size_t i = 0; i < n; ++i) {
        const git_index_entry* e = git_index_get_byindex(index, i);
        if (!e) continue;
        records.push_back({e->path, static_cast<std::uint32_t>(e->ctime.seconds), e->ctime.nanoseconds,
                           static_cast<std::uint32_t>(e->mtime.seconds), e->mtime.nanoseconds, e->dev, e->ino, e->mode,
                           e->uid, e->gid, e->file_size, e->flags, e->flags_extended, e->id});
    }
    return records;
}

// The paths git's tree `from` and `to` differ in, as `git diff-tree -r --name-only -z` names
// them; none where git cannot tell (the caller then leaves the apply to git).
std::optional<std::vector<std::string>> paths_changed(const std::string& workdir, const std::string& from,
                                                      const std::string& to) {
    if (from == to) return std::vector<std::string>{};
    const GitOutput changed = run_git(workdir, {"diff-tree", "-r", "--name-only", "-z", from, to});
    if (changed.exit_code != 0) return std::nullopt;
    std::vector<std::string> paths;
    std::size_t at = 0;
    while (at < changed.stdout.size()) {
        std::size_t end = changed.stdout.find('\0', at);
        if (end == std::string::npos) end = changed.stdout.size();
        if (end > at) paths.push_back(changed.stdout.substr(at, end - at));
        at = end + 1;
    }
    return paths;
}

// Whether one of `paths` has an entry carrying a skip-worktree bit in `index`. git's apply keeps
// the bit on an entry it changes and judges that entry's file by its record alone, which the
// writer does not do: such an apply is git's.
bool any_skipped(git_index* index, const std::vector<std::string>& paths) {
    for (const std::string& p : paths) {
        const git_index_entry* e = git_index_get_bypath(index, p.c_str(), 0);
        if (e && (e->flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE)) return true;
    }
    return false;
}

// Whether an apply beside a post-index-change or a reference-transaction hook in a sparse
// checkout without a sparse index, of a stash changing (or saving) `stashed`, writes the index
// and moves the refs as it does without a sparse checkout: every one of those paths inside
// `patterns` or among `edits_outside` (edits_left_out says which, or the paths left out that a
// plain apply's merge is to conflict on, told once it is worked out), no entry inside them carrying
// a skip-worktree bit, and every entry outside them carrying one with nothing standing at its
// path (no folder on its way that is anything but a folder), which git's reads would otherwise
// unmark as it goes. But one of `edits_outside` where a file (anything but a folder or a link)
// stands in place of one of its folders is put in `blocked`: git's apply takes that file away to
// write the edit out, the user's file lost, and the writer refuses the apply instead (the other
// entries then may stand behind such a file too).
bool sparse_apply_beside_hook(git_repository* repo, git_index* index, const SparsePatterns& patterns,
                              const std::vector<std::string>& stashed, const std::set<std::string>& edits_outside,
                              std::set<std::string>& blocked) {
    for (const std::string& p : stashed)
        if (!patterns.includes(p) && !edits_outside.contains(p)) return false;
    WorktreeWriter look(repo);
    bool behind_a_file = false;
    const std::size_t n = git_index_entrycount(index);
    for (std::size_t i = 0; i < n; ++i) {
        const git_index_entry* e = git_index_get_byindex(index, i);
        if (!e) continue;
        const bool skipped = (e->flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE) != 0;
        if (patterns.includes(e->path, e->mode == GIT_FILEMODE_COMMIT)) {
            if (skipped) return false;
            continue;
        }
        if (!skipped) return false;
        const WorktreeWriter::Found found = look.look(e->path);
        if (found.kind != WorktreeWriter::Kind::Missing) return false;
        if (found.blocked_at.empty()) continue;
        if (look.look(found.blocked_at).kind == WorktreeWriter::Kind::Link) return false;
        behind_a_file = true;
        if (edits_outside.contains(e->path)) blocked.insert(e->path);
    }
    return !behind_a_file || !blocked.empty();
}

// The blob (and its mode) `tree` holds at `path`, if a regular file is there.
std::optional<std::pair<git_oid, git_filemode_t>> regular_file_in(git_tree* tree, const std::string& path) {
    TreeEntry entry;
    if (git_tree_entry_bypath(out(entry), tree, path.c_str()) != 0) {
        git_error_clear();
        return std::nullopt;
    }
    const git_filemode_t mode = git_tree_entry_filemode(entry.get());
    if (mode != GIT_FILEMODE_BLOB && mode != GIT_FILEMODE_BLOB_EXECUTABLE) return std::nullopt;
    return std::pair{*git_tree_entry_id(entry.get()), mode};
}

// The paths outside `patterns` that a plain apply of the stash (`base_tree` to `stash_tree`, of
// which `staged` are the paths its index changed) beside a post-index-change hook edits as git's
// apply edits them: a regular file the index holds as the stash's base has it, under its
// skip-worktree bit, that the stash edits without staging it and keeps a regular file of the same
// mode. git's merge writes the index with the edit and the bit and no file, its unstaging then
// writes the file and puts back the index's entry without the bit. None (and an apply for git)
// where another change of the stash lies outside the patterns.
std::optional<std::set<std::string>> edits_left_out(git_index* index, const SparsePatterns& patterns,
                                                    git_tree* base_tree, git_tree* stash_tree,
                                                    const std::vector<std::string>& changed,
                                                    const std::vector<std::string>& staged) {
    std::set<std::string> edits;
    const std::set<std::string> staged_paths(staged.begin(), staged.end());
    for (const std::string& p : changed) {
        if (patterns.includes(p)) continue;
        const git_index_entry* e = git_index_get_bypath(index, p.c_str(), 0);
        const auto base = regular_file_in(base_tree, p);
        const auto stashed = regular_file_in(stash_tree, p);
        if (staged_paths.contains(p) || !e || !(e->flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE) || !base ||
            !stashed || !git_oid_equal(&e->id, &base->first) || e->mode != static_cast<std::uint32_t>(base->second) ||
            stashed->second != base->second)
            return std::nullopt;
        edits.insert(p);
    }
    return edits;
}

// The paths outside `patterns` that git's merge of a stash writes out (the index's tree `current`
// to the merge's result `merged`) where a file (anything but a folder or a link) stands in place
// of one of their folders: git's apply takes that file away to write them, the user's file lost.
// A clean merge writes every path it changes; one that conflicts writes its conflicted paths
// alone, the rest left out under their bits. None where git cannot tell which paths it writes.
std::set<std::string> written_behind_files(git_repository* repo, const std::string& workdir,
                                           const SparsePatterns& patterns, const std::string& current,
                                           const MergedTrees& merged) {
    std::set<std::string> behind;
    std::set<std::string> written;
    for (const ConflictStage& c : merged.conflicts) written.insert(c.path);
    if (merged.clean) {
        const std::optional<std::vector<std::string>> changed = paths_changed(workdir, current, merged.tree);
        Tree landed;
        git_oid id{};
        if (!changed || git_oid_fromstr(&id, merged.tree.c_str()) != 0 ||
            git_tree_lookup(out(landed), repo, &id) != 0) {
            git_error_clear();
            return behind;
        }
        for (const std::string& p : *changed) {
            TreeEntry entry;
            if (git_tree_entry_bypath(out(entry), landed.get(), p.c_str()) == 0) written.insert(p);
            git_error_clear();
        }
    }
    WorktreeWriter look(repo);
    for (const std::string& p : written) {
        if (patterns.includes(p)) continue;
        const WorktreeWriter::Found found = look.look(p);
        if (!found.blocked_at.empty() && look.look(found.blocked_at).kind == WorktreeWriter::Kind::File)
            behind.insert(p);
    }
    return behind;
}

// git's words for an apply that local edits or untracked files are in the way of: a merge's
// refusal, without git's "error: " and the last line end, which the answer does not carry.
std::string apply_refusal_words(const TreeMoveRefusal& refused) {
    std::string said = refusal_words(refused, "merge");
    if (said.starts_with("error: ")) said.erase(0, 7);
    while (said.ends_with('\n')) said.pop_back();
    return said;
}

// The tree of the index `current` with the staged changes of the stash `stash` applied as git's
// `stash apply --index` applies them, worked out in an index of its own beside `index_file` (the
// held lock file), which is removed again. Throws AppError Git in git's words when they do not
// apply (what its apply said, then "error: conflicts in index. Try without --index."), as git
// refuses then.
std::string staged_changes_onto(const std::string& workdir, const std::string& current, const std::string& stash,
                                const std::string& index_file) {
    const std::string scratch = index_file + ".stash-index";
    struct Gone {
        const std::string& path;
        ~Gone() { ::unlink(path.c_str()); }
    } gone{scratch};
    // An index of its own, whose writes are nobody's hooks' to see.
    const GitOutput read = run_git(workdir, {"read-tree", current},
                                   {.config = {{"core.hooksPath", "/dev/null"}}, .index_file = scratch});
    if (read.exit_code != 0) throw AppError::git(std::string(utf8::trim_white_space(read.stderr)));
    const GitOutput patch = run_git(workdir, {"diff-tree", "--binary", stash + "^2^.." + stash + "^2"});
    if (patch.exit_code != 0) throw AppError::git(std::string(utf8::trim_white_space(patch.stderr)));
    const GitOutput applied = run_git(workdir, {"apply", "--cached"},
                                      {.config = {{"core.hooksPath", "/dev/null"}}, .index_file = scratch,
                                       .input = patch.stdout});
    if (applied.exit_code != 0) {
        // git's words: what its apply said of the patch, then its own line.
        std::string said(utf8::trim_white_space(utf8::lossy(applied.stderr)));
        if (said.starts_with("error: ")) said.erase(0, 7);
        throw AppError::git((said.empty() ? "" : said + "\nerror: ") + "conflicts in index. Try without --index.");
    }
    return git_line(workdir, {"-c", "core.hooksPath=/dev/null", "write-tree"}, scratch);
}

// The paths the tree `tree` (by id) names twice, as `git ls-tree -r -t` lists them: a link and a
// folder of one name, a pair no index holds both of (git's commands never make such a tree).
std::set<std::string> names_twice(const std::string& workdir, const std::string& tree) {
    std::set<std::string> seen, twice;
    for (std::string& name : nul_list(git_bytes(workdir, {"ls-tree", "-r", "-t", "-z", "--name-only", tree}, "")))
        if (!seen.insert(name).second) twice.insert(std::move(name));
    return twice;
}

// The words an apply onto a base naming the paths `twice` twice is refused in, the index file
// `index_file` holding the tree `current` (by id) as git's write-tree reads it: git's merge
// refuses an index that differs from the tree it merges onto, naming what its diff of the two
// finds (a path beside the pair, where the pair lies in a folder), as the local changes in the
// way. Where that diff finds nothing (git's merge would go on) or cannot be read, the paths named
// twice.
std::string base_naming_paths_twice_words(const std::string& workdir, const std::string& current,
                                          const std::string& index_file, const std::set<std::string>& twice) {
    const GitOutput differs = run_git(workdir, {"diff-index", "--cached", "--name-only", "-z", current},
                                      {.config = {{"core.hooksPath", "/dev/null"}}, .index_file = index_file});
    std::vector<std::string> named;
    if (differs.exit_code == 0) named = nul_list(differs.stdout);
    if (named.empty()) named.assign(twice.begin(), twice.end());
    std::string said = "Your local changes to the following files would be overwritten by merge:\n ";
    for (const std::string& p : named) said += " " + p;
    return said;
}

// Where git's own apply of the stash `stash` (a name or an id git reads) onto the index file
// `index_file` (the held lock, left as it is) would merge onto a base naming a path twice: the
// words it is refused in, before anything is written, the stash kept. git's merge there takes the
// link's path away and the folder's files with it (or, where a sparse checkout leaves the folder
// out, clears their entries' bits, so that they read as removed), and answers success, so that a
// pop then drops the stash. None where the base names no path twice or the apply merges nothing,
// and none where git's apply refuses by itself before its merge writes anything, which its own
// words then say: the index differs from the tree it merges onto (the index's tree read whole
// from such a base), or, restoring the index, the stash's staged changes do not fit it. Where
// that cannot be told, refused.
std::optional<std::string> refusal_beside_a_base_naming_a_path_twice(const std::string& workdir,
                                                                      const std::string& stash, bool restore_index,
                                                                      const std::string& index_file) {
    const GitOutput trees = run_git(workdir, {"rev-parse", stash + "^{tree}", stash + "^1^{tree}", stash + "^2^{tree}"});
    if (trees.exit_code != 0) return std::nullopt;  // not a stash git applies: its own words say why
    std::istringstream lines(trees.stdout);
    std::string stash_tree, base_tree, staged_tree;
    if (!(lines >> stash_tree >> base_tree >> staged_tree) || stash_tree == base_tree) return std::nullopt;
    const std::set<std::string> twice = names_twice(workdir, base_tree);
    if (twice.empty()) return std::nullopt;
    // The tree git's apply merges onto is the index's, as its `write-tree` works it out: on a copy,
    // so that the held index is written where git's apply writes it, and no sooner.
    const std::string scratch = index_file + ".named-twice";
    struct Gone {
        const std::string& path;
        ~Gone() { ::unlink(path.c_str()); }
    } gone{scratch};
    std::error_code failed;
    std::filesystem::copy_file(index_file, scratch, std::filesystem::copy_options::overwrite_existing, failed);
    if (failed) throw AppError::io("cannot copy the index: " + failed.message());
    const GitOutput written =
        run_git(workdir, {"write-tree"}, {.config = {{"core.hooksPath", "/dev/null"}}, .index_file = scratch});
    if (written.exit_code != 0) return std::nullopt;  // an unmerged index, which git's apply refuses
    const std::string current(utf8::trim_white_space(written.stdout));
    if (current == stash_tree) return std::nullopt;
    if (restore_index && staged_tree != base_tree && staged_tree != current) {
        try {
            (void)staged_changes_onto(workdir, current, stash, scratch);
        } catch (const AppError& e) {
            if (e.kind() != ErrorKind::Git) throw;
            return std::nullopt;
        }
    } else {
        // git's merge refuses an index that differs from the tree it merges onto. A diff that
        // dies (git's read of such a sparse index) tells nothing. In a sparse index git's apply,
        // which reads the index whole, may find the tree otherwise than this read of the copy:
        // such an apply is refused here where git's might have refused it too.
        const GitOutput differs = run_git(workdir, {"diff-index", "--cached", "--quiet", current},
                                          {.config = {{"core.hooksPath", "/dev/null"}}, .index_file = scratch});
        if (differs.exit_code == 1) return std::nullopt;
    }
    return base_naming_paths_twice_words(workdir, current, scratch, twice);
}

// Whether the tree `tree` holds something other than a folder at `path`.
bool file_in(git_tree* tree, const std::string& path) {
    TreeEntry entry;
    if (git_tree_entry_bypath(out(entry), tree, path.c_str()) != 0) {
        git_error_clear();
        return false;
    }
    return git_tree_entry_type(entry.get()) != GIT_OBJECT_TREE;
}

// git's apply's merge of the stash's work tree `stash` into the index's tree `current`, on the
// stash's base `base` (trees, by id), through git's merge of scratch commits: what it names by
// the sides (the labels on its markers, the files it moves aside beside a folder or a file of
// another type) named as git's apply names them, not by the scratch commits. None where git's
// names cannot be given (git's own apply is left to do it); git's words where it cannot merge.
std::expected<std::optional<MergedTrees>, std::string> apply_merge(git_repository* repo, const std::string& workdir,
                                                                   const std::string& base,
                                                                   const std::string& current,
                                                                   const std::string& stash) {
    const std::string b = scratch_commit(repo, base, {});
    const std::string ours = scratch_commit(repo, current, {b});
    const std::string theirs = scratch_commit(repo, stash, {b});
    std::expected<MergedTrees, std::string> merged = merge_trees(workdir, ours, theirs);
    if (!merged) return std::unexpected(merged.error());
    if (merged->clean) return std::move(*merged);
    if (!rename_set_aside(repo, *merged, {{ours, "Updated upstream"}, {theirs, "Stashed changes"}}, {base, current, stash}))
        return std::nullopt;
    std::vector<std::string> paths;
    for (const ConflictStage& c : merged->conflicts) paths.push_back(c.path);
    git_oid tree{};
    check(git_oid_fromstr(&tree, merged->tree.c_str()));
    const git_oid relabelled = relabel_conflicted_tree(
        repo, tree, paths, {{ours, "Updated upstream"}, {theirs, "Stashed changes"}, {b, "Stash base"}});
    merged->tree = oid_hex(&relabelled);
    return std::move(*merged);
}

// An index of its own holding the tree `tree_hex`, in a scratch folder removed with everything
// in it when the object goes; none where git cannot read the tree into it.
class ScratchIndex {
public:
    explicit ScratchIndex(std::string_view prefix)
        : folder_((std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string()) {
        if (!::mkdtemp(folder_.data())) throw AppError::io_errno(errno);
    }
    ~ScratchIndex() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    ScratchIndex(const ScratchIndex&) = delete;
    ScratchIndex& operator=(const ScratchIndex&) = delete;
    std::string index() const { return folder_ + "/index"; }
    // Reads the tree in, its hooks off; false where git fails to.
    bool read(const std::string& workdir, const std::string& tree_hex) const {
        return run_git(workdir, {"read-tree", tree_hex}, {.config = {{"core.hooksPath", "/dev/null"}}, .index_file = index()})
                   .exit_code == 0;
    }

private:
    std::string folder_;
};

// Whether one of `paths` would be written in another character set (a `working-tree-encoding`
// named), which only git's checkout converts to, where its attributes come from an index holding
// the tree `tree` or from the work tree: git's merge reads those of the index it lands first, the
// work tree's where that holds none. Both are asked, and either naming one for a path counts.
// True where git cannot tell.
bool encoding_named(const std::string& workdir, const std::string& tree, const std::vector<std::string>& paths) {
    if (paths.empty()) return false;
    std::string input;
    for (const std::string& p : paths) input += p + '\0';
    const ScratchIndex scratch("qm-landed");
    const RunOptions quiet{.config = {{"core.hooksPath", "/dev/null"}}, .index_file = scratch.index()};
    if (!scratch.read(workdir, tree)) return true;
    for (const bool cached : {true, false}) {
        std::vector<std::string> args{"check-attr", "-z", "--stdin"};
        if (cached) args.push_back("--cached");
        args.push_back("working-tree-encoding");
        RunOptions asking = quiet;
        asking.input = input;
        const GitOutput said = run_git(workdir, args, asking);
        if (said.exit_code != 0) return true;
        const std::vector<std::string> parts = nul_list(said.stdout);
        if (parts.size() != paths.size() * 3) return true;
        for (std::size_t k = 2; k < parts.size(); k += 3)
            if (parts[k] != "unspecified") return true;
    }
    return false;
}

// The work-tree bytes of each file (not link) of the saved untracked files `tree`, as git's apply
// checks them out: `git checkout-index --all` on an index of their own, whose attribute files
// are, folder by folder, the work tree's where one stands there and the saved one otherwise
// (the repository's index is not read), beside info/attributes and the user's and the system's.
// `git check-attr` on an index of the saved files alone gives each path those, read before any
// of them lands (a saved .gitattributes is left where the work tree holds one, and otherwise
// says what git's read of it from that index says). None where git's checkout would do what is
// not worked out here (checkout_form: a filter driver, another character set, an ident keyword
// expanded) or a setting git reads for it is none it can read. A named pipe at an attribute
// file refuses it (AppError Git), as run_git refuses what would wait on one.
struct SavedForm {
    git_oid id{};
    std::string bytes;
};
std::optional<std::map<std::string, SavedForm>> saved_file_forms(git_repository* repo, const std::string& workdir,
                                                                git_tree* tree) {
    struct Saved {
        std::string path;
        git_oid id{};
    };
    std::vector<Saved> saved;
    auto each = [](const char* root, const git_tree_entry* entry, void* payload) -> int {
        const git_filemode_t mode = git_tree_entry_filemode(entry);
        if (mode != GIT_FILEMODE_BLOB && mode != GIT_FILEMODE_BLOB_EXECUTABLE) return 0;
        static_cast<std::vector<Saved>*>(payload)->push_back(
            {std::string(root) + git_tree_entry_name(entry), *git_tree_entry_id(entry)});
        return 0;
    };
    check(git_tree_walk(tree, GIT_TREEWALK_PRE, each, &saved));
    // git's checkout stops at a link standing where a saved file's folder belongs, before it
    // reads any attributes there: no attribute file is read beyond one.
    {
        WorktreeWriter look(repo);
        std::erase_if(saved, [&](const Saved& f) {
            const std::string at = look.look(f.path).blocked_at;
            return !at.empty() && look.look(at).kind == WorktreeWriter::Kind::Link;
        });
    }
    std::map<std::string, SavedForm> forms;
    if (saved.empty()) return forms;

    // A setting's last value, none where it is not set; `unreadable` where git's read of the
    // configuration fails otherwise.
    bool unreadable = false;
    auto value = [&](const std::vector<std::string>& args) -> std::optional<std::string> {
        const GitOutput run = run_git(workdir, args);
        if (run.exit_code != 0) {
            if (run.exit_code != 1) unreadable = true;
            return std::nullopt;
        }
        std::string v = run.stdout;
        if (!v.empty() && v.back() == '\n') v.pop_back();
        return v;
    };
    const std::optional<std::string> auto_crlf = value({"config", "--get", "core.autocrlf"});
    std::optional<bool> auto_crlf_bool;
    if (auto_crlf) {
        // "input" is no boolean: git's read as one fails, and line_ending_settings takes it.
        const GitOutput as_bool = run_git(workdir, {"config", "--type=bool", "--get", "core.autocrlf"});
        if (as_bool.exit_code == 0) auto_crlf_bool = utf8::trim_white_space(as_bool.stdout) == "true";
    }
    const std::optional<std::string> eol = value({"config", "--get", "core.eol"});
    const std::optional<LineEndingSettings> settings = line_ending_settings(auto_crlf, auto_crlf_bool, eol);
    if (!settings || unreadable) return std::nullopt;

    const ScratchIndex scratch("qm-saved-files");
    const std::string index = scratch.index();
    if (!scratch.read(workdir, oid_hex(git_tree_id(tree)))) return std::nullopt;
    std::string input;
    for (const Saved& f : saved) input += f.path + '\0';
    const GitOutput said = run_git(workdir,
                                   {"check-attr", "-z", "--stdin", "text", "crlf", "eol", "ident", "filter",
                                    "working-tree-encoding"},
                                   {.config = {{"core.hooksPath", "/dev/null"}}, .index_file = index, .input = input});
    if (said.exit_code != 0) return std::nullopt;
    std::map<std::string, CheckoutAttributes> attributes;
    const std::vector<std::string> parts = nul_list(said.stdout);
    if (parts.size() != saved.size() * 6 * 3) return std::nullopt;
    for (std::size_t k = 0; k < parts.size(); k += 3) {
        CheckoutAttributes& a = attributes[parts[k]];
        const std::string& name = parts[k + 1];
        const std::string& state = parts[k + 2];
        if (name == "text") a.text = state;
        else if (name == "crlf") a.crlf = state;
        else if (name == "eol") a.eol = state;
        else if (name == "ident") a.ident = state;
        else if (name == "filter") a.filter = state;
        else a.working_tree_encoding = state;
    }
    // check-attr prints a value spelt "set" or "unset" (`text=unset`) as it prints those states,
    // where git's conversion takes it for a value it does not know: for text and crlf as if
    // neither were given, an eol beside it still counting. Where text or crlf reads so, git's
    // own reading of the three, as `ls-files --eol` shows it, stands in their place. It is asked
    // only of paths nothing stands at, which are all the restore writes: it reads the work
    // tree's file at each path it lists.
    std::vector<std::string> doubtful;
    {
        WorktreeWriter look(repo);
        for (auto& [path, a] : attributes) {
            const bool plain = a.text != "set" && a.text != "unset" && a.crlf != "set" && a.crlf != "unset";
            if (!plain && look.look(path).kind == WorktreeWriter::Kind::Missing) doubtful.push_back(":(literal)" + path);
        }
    }
    if (!doubtful.empty()) {
        std::vector<std::string> args{"ls-files", "--eol", "-z", "--"};
        args.insert(args.end(), doubtful.begin(), doubtful.end());
        const GitOutput eols = run_git(workdir, args, {.config = {{"core.hooksPath", "/dev/null"}}, .index_file = index});
        if (eols.exit_code != 0) return std::nullopt;
        std::size_t read = 0;
        for (const std::string& line : nul_list(eols.stdout)) {
            // "i/<index> w/<work tree> attr/<attributes>\t<path>", the attributes padded with spaces.
            const std::size_t at = line.find(" attr/"), tab = line.find('\t');
            if (at == std::string::npos || tab == std::string::npos || tab < at) return std::nullopt;
            std::string said = line.substr(at + 6, tab - at - 6);
            while (!said.empty() && said.back() == ' ') said.pop_back();
            const auto it = attributes.find(line.substr(tab + 1));
            if (it == attributes.end()) return std::nullopt;
            CheckoutAttributes& a = it->second;
            a.crlf = "unspecified";
            a.eol = said.ends_with(" eol=lf") ? "lf" : said.ends_with(" eol=crlf") ? "crlf" : "unspecified";
            if (said.empty()) a.text = "unspecified";
            else if (said == "-text") a.text = "unset";
            else if (said.starts_with("text=auto")) a.text = "auto";
            else if (said.starts_with("text")) a.text = "set";
            else return std::nullopt;
            ++read;
        }
        if (read != doubtful.size()) return std::nullopt;
    }
    for (const Saved& f : saved) {
        const auto it = attributes.find(f.path);
        if (it == attributes.end()) return std::nullopt;
        Blob blob;
        check(git_blob_lookup(out(blob), repo, &f.id));
        const std::string_view bytes(static_cast<const char*>(git_blob_rawcontent(blob.get())),
                                     static_cast<std::size_t>(git_blob_rawsize(blob.get())));
        std::optional<std::string> form = checkout_form(bytes, it->second, *settings);
        if (!form) return std::nullopt;
        forms[f.path] = {f.id, std::move(*form)};
    }
    return forms;
}

// How an apply through the work tree's one writer went.
enum class WriterApply {
    not_reached,  // nothing changed: git's own apply is left to do it
    clean,
    conflicted,   // applied, with conflicts left in the index and the work tree as git leaves them
};

// The stash at `index` applied as `git stash apply` applies it, with the work tree written by its
// one writer: under the index lock the index's tree is merged with the stash's work tree on the
// stash's base by git's own merge (`git merge-tree`), the index and the work tree move to the
// result, the changes are unstaged again except for new files, and the untracked files the stash
// saved are written (converted as git's checkout of them converts them: saved_file_forms). A
// merge that conflicts leaves what git's apply leaves: the markers (named as git names them) in
// the work tree, the paths' three stages in the index, the rest staged. Local edits or
// untracked files in the way of the merge refuse it (AppError Git in git's words),
// nothing written. A saved untracked file whose place is taken (by the applied tree's file too)
// is left as it stands, one behind a link or a file stops the restore there, and the apply then
// fails in git's words, the rest done (beside conflicts it answers as conflicted, as git's).
// not_reached, with nothing changed, where this way does not reach and git's own apply is left
// to do it: an index the stash's index must be merged into, an unmerged index, an apply that
// changes an entry whose skip-worktree bit was set by hand (the bits on the entries it leaves
// alone stay, as git's keep them), a sparse checkout without its patterns file, and in a sparse
// checkout a conflict git writes otherwise (sparse_conflicts_landable), in a sparse index one
// whose folders the writer cannot tell git's read of (sparse_folds_as_read), a restored index
// beside changes outside the patterns that HEAD changed since or, in a sparse index, beside
// changes staged there or other than edits not staged, or an untracked file in the way. In a
// sparse index the index is folded again as git's apply leaves it
// (fold_sparse_index_around_conflicts).
WriterApply apply_commit_through_writer(const std::string& path, const git_oid& stash_commit, bool restore_index,
                                        bool* refused_before_merge = nullptr);

WriterApply apply_through_writer(const std::string& path, std::uint32_t index, bool restore_index,
                                 bool* refused_before_merge = nullptr) {
    std::optional<git_oid> stash_id;
    {
        Repository repo = open_repo(path);
        for (const StashRef& stash : enumerate_stashes(repo.get()))
            if (stash.index == index) stash_id = stash.oid;
    }
    if (!stash_id) return WriterApply::not_reached;
    return apply_commit_through_writer(path, *stash_id, restore_index, refused_before_merge);
}

// The stash commit `stash_commit` applied as apply_through_writer applies a listed one.
WriterApply apply_commit_through_writer(const std::string& path, const git_oid& stash_commit, bool restore_index,
                                        bool* refused_before_merge) {
    Repository repo = open_repo(path);
    const char* workdir_text = git_repository_workdir(repo.get());
    if (!workdir_text) return WriterApply::not_reached;
    const std::string workdir = workdir_text;
    // git's apply runs the post-index-change hook each time it writes the index: the writer runs
    // it at the same steps (index_written below), where it can tell them.
    const bool index_hook = hook_stands(workdir, {}, {"post-index-change"});
    const bool ref_hook = hook_stands(workdir, {}, {"reference-transaction"});
    const std::optional<git_oid> stash_id = stash_commit;
    Commit stash, base, staged, untracked;
    Tree stash_tree, base_tree, staged_tree, untracked_tree;
    // Each out() handle is only filled when its full expression ends.
    if (git_commit_lookup(out(stash), repo.get(), &*stash_id) != 0) {
        git_error_clear();
        return WriterApply::not_reached;
    }
    if (git_commit_parentcount(stash.get()) < 2) return WriterApply::not_reached;
    check(git_commit_tree(out(stash_tree), stash.get()));
    check(git_commit_parent(out(base), stash.get(), 0));
    check(git_commit_tree(out(base_tree), base.get()));
    check(git_commit_parent(out(staged), stash.get(), 1));
    check(git_commit_tree(out(staged_tree), staged.get()));
    const bool has_untracked = git_commit_parentcount(stash.get()) > 2;
    std::optional<std::map<std::string, SavedForm>> saved_forms;
    if (has_untracked) {
        check(git_commit_parent(out(untracked), stash.get(), 2));
        check(git_commit_tree(out(untracked_tree), untracked.get()));
        // git checks the saved untracked files out of an index of their own, which gives the
        // attributes first: a saved .gitattributes converts the files it names, itself among
        // them, as it lands, and a folder without one in the work tree takes none from the
        // repository's index. The writer lands them in the bytes git's checkout would write
        // (saved_file_forms), worked out before anything is written. Where the stash's own
        // changes write a .gitattributes, which git's checkout then reads, or a file needs what
        // is not worked out there (a filter driver, another character set, an ident keyword), an
        // apply whose saved files hold a .gitattributes is git's; one holding none lands as the
        // writer converts it.
        bool attributes_saved = false;
        auto each = [](const char*, const git_tree_entry* entry, void* payload) -> int {
            if (std::string_view(git_tree_entry_name(entry)) != ".gitattributes") return 0;
            *static_cast<bool*>(payload) = true;
            return GIT_EUSER;  // handed back as it is: the walk ends there
        };
        const int walked = git_tree_walk(untracked_tree.get(), GIT_TREEWALK_PRE, each, &attributes_saved);
        git_error_clear();
        if (walked != 0 && walked != GIT_EUSER) return WriterApply::not_reached;
        const std::optional<std::vector<std::string>> stashed =
            paths_changed(workdir, oid_hex(git_tree_id(base_tree.get())), oid_hex(git_tree_id(stash_tree.get())));
        const bool writes_attributes =
            !stashed || std::ranges::any_of(*stashed, [](const std::string& p) {
                return p == ".gitattributes" || p.ends_with("/.gitattributes");
            });
        if (!writes_attributes) saved_forms = saved_file_forms(repo.get(), workdir, untracked_tree.get());
        // Without a saved .gitattributes the files land as the writer converts them once the
        // merge wrote its attribute files: git's checkout of them reads the work tree's alone,
        // and so does git's conversion of a file in another character set (WorktreeWriter).
        if ((attributes_saved || !writes_attributes) && !saved_forms) return WriterApply::not_reached;
    }
    // The work tree's own configuration counts, where `git sparse-checkout` turns it on. In a
    // sparse checkout with its patterns, an apply of the work tree's changes is the writer's:
    // git's clean apply there writes every path it changes, inside the patterns or not, and the
    // paths it changes lose their bit; its saved untracked files come back inside the patterns
    // and outside them alike.
    const std::optional<SparsePatterns> patterns = SparsePatterns::of(repo.get());
    const bool sparse = patterns.has_value();
    if (sparse_checkout_on(repo.get()) && !sparse) return WriterApply::not_reached;
    // Beside that hook git's apply is left to git where the writer cannot tell its writes: in a
    // sparse checkout it writes the index as its reads there judge, but for a checkout without a
    // sparse index whose entries outside the patterns are all left out (sparse_apply_beside_hook
    // below). A merge that conflicts writes the index once, as it lands, its conflicts left
    // staged: the writer's. Saved untracked files are restored through an index named
    // `index.stash.<number>` beside the repository's index, which the hook is handed
    // (stash_index_folder), or by git's apply.
    const std::optional<std::string> untracked_index_folder = stash_index_folder(repo.get(), workdir);
    if (index_hook && ((sparse_checkout_on(repo.get()) && sparse_index_on(repo.get())) ||
                       (has_untracked && !untracked_index_folder)))
        return WriterApply::not_reached;
    // A stash whose work tree is its base merges nothing, and git's apply then writes the index
    // once, as it refreshes it, where that refresh changes no entry and the index's tree need not
    // be worked out anew. Otherwise the index it holds is one changed since it read it, which its
    // merge and its unstaging of the changes then each write again, as if they had changed it.
    // Restoring the index there, its merge of nothing writes the index once, as it holds the
    // staged changes.
    const bool on_its_base = git_oid_equal(git_tree_id(stash_tree.get()), git_tree_id(base_tree.get()));

    // Beside a post-index-change hook the index is put in place and taken again where git writes
    // it, as git holds no lock between those steps: `held` names the one held now.
    std::optional<LockedIndex> locked;
    locked.emplace(repo.get());
    LockedIndex* held = &*locked;
    const std::string index_file = held->lock().index_file();
    auto index_written = [&](const char* updated_workdir, int times = 1, const char* updated_skipworktree = "0",
                             const std::function<void()>& unlocked = {}) {
        held->commit();
        for (int i = 0; i < times; ++i)
            (void)run_hook(workdir, "post-index-change", {updated_workdir, updated_skipworktree});
        locked.reset();
        if (unlocked) unlocked();
        locked.emplace(repo.get());
        held = &*locked;
        check(git_index_read(held->get(), 1));
    };
    // Whether git's refresh changed an entry's record: `git update-index --refresh` writes the
    // index anew beside an entry recorded no earlier than the index was written (racily clean)
    // though it changed none, which git's apply, refreshing its own index, does not count.
    const std::vector<EntryRecord> unrefreshed = entry_records(held->get());
    refresh_index_through_git(workdir, held->lock());
    check(git_index_read(held->get(), 1));
    const bool refresh_changed = records_changed(unrefreshed, entry_records(held->get()));
    if (git_index_has_conflicts(held->get())) return WriterApply::not_reached;
    const bool fold = sparse && sparse_index_on(repo.get());
    // Skip-worktree bits set by hand (no sparse checkout) stay as git's apply keeps them on the
    // entries it leaves alone, beside the hook too, whose runs they leave as they are; an apply
    // that changes such an entry is git's (checked below, before anything is written).
    const bool by_hand = !sparse && any_skip_worktree(held->get());
    // git's apply writes the index it refreshed, then again where the tree of the index had to be
    // worked out anew: `git write-tree` writes it then too (replacing the lock file), its hooks
    // left to the writer.
    const struct stat before = stat_of(index_file);
    const std::string current = git_line(workdir, {"-c", "core.hooksPath=/dev/null", "write-tree"}, index_file);
    const bool tree_written = rewritten(before, stat_of(index_file));
    const std::string base_hex = oid_hex(git_tree_id(base_tree.get()));
    const std::string staged_hex = oid_hex(git_tree_id(staged_tree.get()));
    const std::string stash_hex = oid_hex(git_tree_id(stash_tree.get()));
    // An apply that restores the index ends with the stash's staged changes put onto the index as
    // it is, as git puts them (`diff-tree --binary` of the stash's index, `apply --cached`): worked
    // out on a copy of the index first, so that a patch that does not fit refuses it all.
    // git restores the index only where the stash staged something the index lacks; otherwise
    // its apply is a plain one.
    const bool has_index = restore_index && staged_hex != base_hex && staged_hex != current;
    // In a sparse checkout a path left out that the merge writes, cleanly or in conflict (one HEAD
    // changed since the stash), where a file stands in place of one of its folders, refuses the
    // apply before anything of the user's is lost, as such an entry's read for git's merge finds
    // it not up to date: the index it refreshed written as git's refusals write it (beside the
    // hook once, twice where its tree was worked out anew), no saved untracked file restored.
    // Restoring the index onto HEAD's tree with changes staged inside the patterns alone, git's
    // apply puts them in, resets the index and merges as a plain one does: one whose merge
    // conflicts writes out its conflicted paths, which it did not stage, just the same.
    std::optional<std::vector<std::string>> staged_inside;
    if (sparse && has_index) {
        const GitOutput head_tree = run_git(workdir, {"rev-parse", "-q", "--verify", "HEAD^{tree}"});
        staged_inside = paths_changed(workdir, base_hex, staged_hex);
        if (head_tree.exit_code != 0 || utf8::trim_white_space(head_tree.stdout) != current ||
            (staged_inside &&
             std::ranges::any_of(*staged_inside, [&](const std::string& p) { return !patterns->includes(p); })))
            staged_inside.reset();
    }
    if (sparse && (!has_index || staged_inside) && stash_hex != base_hex && stash_hex != current) {
        const std::expected<std::optional<MergedTrees>, std::string> merge =
            apply_merge(repo.get(), workdir, base_hex, current, stash_hex);
        if (merge && !*merge) return WriterApply::not_reached;
        const std::set<std::string> behind = merge && (!has_index || !(*merge)->clean)
                                                 ? written_behind_files(repo.get(), workdir, *patterns, current, **merge)
                                                 : std::set<std::string>{};
        if (!behind.empty()) {
            if (index_hook) {
                index_written("0", tree_written ? 2 : 1);
            } else {
                unskip_present_files(repo.get(), held->get());
                held->save();
                if (fold) fold_sparse_index_around_conflicts(workdir, *patterns, held->lock());
                held->commit();
            }
            std::string said;
            for (const std::string& p : behind) said += "Entry '" + p + "' not uptodate. Cannot merge.\n";
            throw AppError::git(apply_refusal_words(TreeMoveRefusal{true, said, {}}));
        }
    }
    // Beside the hook in a sparse checkout git's apply writes the index at the steps it writes it
    // without one, each index the hook is shown as the writer's, where what it changes lies inside
    // the patterns and every entry outside them is left out with nothing at its path: then no read
    // of git's clears a bit and no landing there writes a file under one, and its reset of the
    // index, restoring it, moves the refs as it moves them without one. Otherwise it is git's,
    // told before anything is written (the merge's own paths are checked once it is worked out).
    // In a sparse index a reference-transaction hook's apply restoring the index is git's (below).
    // A plain apply beside the post-index-change hook may also edit files left out
    // (edits_left_out), which git's merge writes into the index under their bits, no file
    // written, and its unstaging then writes out, before it restores any saved untracked files.
    const bool sparse_plain = sparse && !fold && (index_hook || (ref_hook && has_index));
    std::set<std::string> edits_outside;
    // Or, in a plain apply beside that hook, change files left out each of which its merge is to
    // conflict on (told once it is worked out): git's merge writes those out at their stages, the
    // bit gone, as it does without the hook, writing the index once, as it lands.
    std::set<std::string> conflicts_outside;
    if (sparse_plain) {
        std::vector<std::string> stashed;
        std::vector<std::vector<std::string>> changes;
        for (const std::string& to : {stash_hex, staged_hex}) {
            const std::optional<std::vector<std::string>> changed = paths_changed(workdir, base_hex, to);
            if (!changed) return WriterApply::not_reached;
            stashed.insert(stashed.end(), changed->begin(), changed->end());
            changes.push_back(*changed);
        }
        // Restoring the index, each of those left out is one its merge is to conflict on: git's
        // merge then leaves the staged changes (all inside the patterns) as it lands them, the
        // index not restored, and writes the conflicts out as a plain apply's does.
        if (index_hook) {
            const std::set<std::string> staged_paths(changes[1].begin(), changes[1].end());
            for (const std::string& p : changes[0]) {
                if (patterns->includes(p)) continue;
                if (staged_paths.contains(p)) return WriterApply::not_reached;
                const bool edit = !has_index && edits_left_out(held->get(), *patterns, base_tree.get(),
                                                               stash_tree.get(), {p}, changes[1])
                                                    .has_value();
                (edit ? edits_outside : conflicts_outside).insert(p);
            }
        }
        if (has_untracked) {
            const std::optional<std::vector<std::string>> saved =
                paths_changed(workdir, kEmptyTreeId, oid_hex(git_tree_id(untracked_tree.get())));
            if (!saved) return WriterApply::not_reached;
            stashed.insert(stashed.end(), saved->begin(), saved->end());
        }
        std::set<std::string> blocked;
        std::set<std::string> left_out = edits_outside;
        left_out.insert(conflicts_outside.begin(), conflicts_outside.end());
        if (!sparse_apply_beside_hook(repo.get(), held->get(), *patterns, stashed, left_out, blocked))
            return WriterApply::not_reached;
        // Beside changes the merge is to conflict on, an edit behind such a file is git's.
        if (!blocked.empty() && !conflicts_outside.empty()) return WriterApply::not_reached;
        if (!blocked.empty()) {
            // Refused as the apply is refused without the hook, where git's read of the index
            // for its merge finds such an entry not up to date: once the index it refreshed is
            // written (twice where its tree was worked out anew), as git's refusals write it.
            // Saved untracked files are not written either: the apply the user makes once the
            // file is out of the way then finds none of them in its way.
            index_written("0", tree_written ? 2 : 1);
            std::string said;
            for (const std::string& p : blocked) said += "Entry '" + p + "' not uptodate. Cannot merge.\n";
            throw AppError::git(apply_refusal_words(TreeMoveRefusal{true, said, {}}));
        }
    }
    // Beside a post-index-change hook git's apply restoring the index onto changes staged since
    // (an index whose tree is not HEAD's) resets the index to HEAD, then its merge refuses to land
    // on the index's old tree, so the changes staged are unstaged (a staged version the work tree
    // no longer holds lost) and the apply fails all the same. Where the staged changes would fit,
    // the writer refuses it before anything is written, saying which paths are staged; where they
    // do not, git's apply refuses before its reset, in its own words, once it has written the
    // index it refreshed (twice where its tree was worked out anew), whatever HEAD names: so does
    // the writer, nothing else written.
    std::optional<std::string> fitted;
    std::string head_hex;
    if (index_hook && has_index) {
        std::exception_ptr misfit;
        try {
            fitted = staged_changes_onto(workdir, current, oid_hex(&*stash_id), index_file);
        } catch (const AppError& e) {
            if (e.kind() != ErrorKind::Git) throw;
            misfit = std::current_exception();
        }
        if (misfit) {
            index_written("0", tree_written ? 2 : 1);
            if (refused_before_merge) *refused_before_merge = true;
            std::rethrow_exception(misfit);
        }
        // Where HEAD names no commit git's reset empties the index, moving no ref.
        const GitOutput head_tree = run_git(workdir, {"rev-parse", "-q", "--verify", "HEAD^{tree}"});
        if (head_tree.exit_code == 0) {
            head_hex = utf8::trim_white_space(head_tree.stdout);
        } else if (git_repository_head_unborn(repo.get()) == 1) {
            head_hex = kEmptyTreeId;
        } else {
            git_error_clear();
            return WriterApply::not_reached;
        }
        if (head_hex != current) {
            const std::optional<std::vector<std::string>> staged_since = paths_changed(workdir, head_hex, current);
            if (!staged_since) return WriterApply::not_reached;
            std::string named;
            for (const std::string& p : *staged_since) named += "\n  " + p;
            throw AppError::git("cannot restore the stash's index over changes staged since: the reset to HEAD it "
                                "needs would unstage them:" +
                                named + "\ncommit or unstage them first, or apply the stash without its index");
        }
    }
    // Saved untracked files beside staged changes to restore are git's to apply where one's path
    // carries a skip-worktree bit set by hand: told before the reset below writes the index (beside
    // the hook) or moves a ref.
    if (has_untracked && has_index && by_hand) {
        const std::optional<std::vector<std::string>> saved =
            paths_changed(workdir, kEmptyTreeId, oid_hex(git_tree_id(untracked_tree.get())));
        if (!saved || any_skipped(held->get(), *saved)) return WriterApply::not_reached;
    }
    // git's apply restoring the index beside the hook keeps such a bit through each of its
    // writes, its reset to HEAD among them, on an entry neither the staged changes nor the work
    // tree's touch, as the writer's steps keep it: one it changes is git's, told here before
    // anything is written (a path the merge reaches through a rename alone is told once the
    // merge is worked out, still before the first write).
    if (index_hook && by_hand && has_index) {
        const std::optional<std::vector<std::string>> merged_paths = paths_changed(workdir, base_hex, stash_hex);
        const std::optional<std::vector<std::string>> restored = paths_changed(workdir, current, *fitted);
        if (!merged_paths || !restored || any_skipped(held->get(), *merged_paths) ||
            any_skipped(held->get(), *restored))
            return WriterApply::not_reached;
    }
    // Restoring the index, git's apply resets it to HEAD through `git reset` before its merge, which
    // writes the index as HEAD has it and then moves ORIG_HEAD and HEAD in transactions the
    // reference-transaction hook sees. The writer moves them there too, in a checkout that is not
    // sparse or is one as above (beside that hook the rest is git's), but keeps what
    // the index holds staged: git's reset takes it away, a staged
    // version not in the work tree lost, and its merge then refuses the apply as if those were
    // local edits. A plain apply moves no ref.
    const bool reset_first = has_index && (!sparse || sparse_plain);
    if (ref_hook && has_index && !reset_first) return WriterApply::not_reached;
    // git's apply restoring the index in a sparse checkout puts the staged changes outside the
    // patterns into the index with their bits and writes no file for them (its merge of the work
    // tree's changes then finds them already there), and the work tree's changes there that were
    // not staged are not written either: the merge keeps their entries' bits and the restored
    // index takes the staged entries back, those changes kept in the stash alone (a removal not
    // staged comes back as an entry without its bit or its file). The writer takes that where
    // HEAD has not changed those paths since the stash and every entry outside the patterns is
    // left out already: landing the merge with the patterns applied then leaves the same bits
    // and files.
    // Where HEAD changed since a path left out that the stash changed without staging it, git's
    // merge is to conflict on it (or it is git's, told once the merge is worked out): the index
    // is then not restored, the changes staged inside the patterns left as the merge lands them
    // and the conflicts written out as a plain apply's are. Without the hook the writer takes
    // that where nothing else outside the patterns changes, no sparse index folds it and nothing
    // stands at such a path or on its way.
    bool restores_outside = false;
    std::set<std::string> conflicts_since;
    if (sparse && has_index) {
        const std::optional<std::vector<std::string>> staged_paths = paths_changed(workdir, base_hex, staged_hex);
        const std::optional<std::vector<std::string>> unstaged = paths_changed(workdir, staged_hex, stash_hex);
        const std::optional<std::vector<std::string>> since = paths_changed(workdir, base_hex, current);
        if (!staged_paths || !unstaged || !since) return WriterApply::not_reached;
        const std::set<std::string> changed_since(since->begin(), since->end());
        bool staged_outside = false, unstaged_outside_not_an_edit = false;
        for (const std::vector<std::string>* paths : {&*staged_paths, &*unstaged}) {
            for (const std::string& p : *paths) {
                // A path its merge is to conflict on (checked once it is worked out) leaves the
                // index unrestored: nothing of the stash's index is put there.
                if (patterns->includes(p) || conflicts_outside.contains(p)) continue;
                if (changed_since.contains(p)) {
                    if (sparse_plain || paths == &*staged_paths) return WriterApply::not_reached;
                    conflicts_since.insert(p);
                    continue;
                }
                restores_outside = true;
                if (paths == &*staged_paths) {
                    staged_outside = true;
                } else if (!file_in(staged_tree.get(), p) || !file_in(stash_tree.get(), p)) {
                    unstaged_outside_not_an_edit = true;
                }
            }
        }
        // In a sparse index git folds the index again as the writer does where only edits it did
        // not stage lie outside the patterns, each to a file there before and after. Staged
        // changes there keep the folders holding them unfolded as git's own steps leave them, and
        // a removal not staged there keeps its entry with its bit: git's apply in both, and in
        // what else the stash did not stage there (a file new to it, one put where a link was).
        if (fold && (staged_outside || unstaged_outside_not_an_edit)) return WriterApply::not_reached;
        if (!conflicts_since.empty()) {
            if (fold || restores_outside) return WriterApply::not_reached;
            WorktreeWriter look(repo.get());
            for (const std::string& p : conflicts_since) {
                const git_index_entry* e = git_index_get_bypath(held->get(), p.c_str(), 0);
                if (!e || !(e->flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE)) return WriterApply::not_reached;
                const WorktreeWriter::Found found = look.look(p);
                if (found.kind != WorktreeWriter::Kind::Missing || !found.blocked_at.empty())
                    return WriterApply::not_reached;
            }
        }
        if (restores_outside) {
            // git's read clears the bit of a file left out that is back, whether or not its
            // refresh then writes the index down: such a file counts as one without its bit.
            std::optional<WorktreeWriter> look;
            const std::size_t n = git_index_entrycount(held->get());
            for (std::size_t i = 0; i < n; ++i) {
                const git_index_entry* e = git_index_get_byindex(held->get(), i);
                if (!e || patterns->includes(e->path, e->mode == GIT_FILEMODE_COMMIT)) continue;
                if (!(e->flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE)) return WriterApply::not_reached;
                // A folded folder that is there has git unfold the index to look inside.
                std::string at(e->path);
                while (at.ends_with('/')) at.pop_back();
                if (!look) look.emplace(repo.get());
                if (look->look(at).kind != WorktreeWriter::Kind::Missing) return WriterApply::not_reached;
            }
        }
    }
    // git's merge lands the files it changes converted by each folder's attributes from the
    // index it lands (the work tree's file only where that index holds none there), where the
    // writer's conversion reads the work tree's file first and the index's beside it: a
    // .gitattributes edited in the work tree and not staged would convert them otherwise, and
    // such an apply is git's.
    // A file in another character set is converted by git (WorktreeWriter), reading the work
    // tree's attribute files alone: the same reading once the merge's own are written first, but
    // where one the index holds is deleted in the work tree, which git's merge still reads.
    bool attributes_deleted = false;
    if (stash_hex != base_hex && stash_hex != current) {
        const RunOptions quiet{.config = {{"core.hooksPath", "/dev/null"}}, .index_file = index_file};
        const GitOutput edited = run_git(
            workdir, {"diff-files", "--quiet", "--diff-filter=MT", "--", ":(glob,top)**/.gitattributes"}, quiet);
        if (edited.exit_code != 0) return WriterApply::not_reached;
        attributes_deleted =
            run_git(workdir, {"diff-files", "--quiet", "--diff-filter=D", "--", ":(glob,top)**/.gitattributes"}, quiet)
                .exit_code != 0;
    }
    // git's merge of the stash's work tree into the index's tree, on the stash's base: its merge
    // too where the index is the base, whose result is the stash's tree as git reads it (a tree
    // naming one path twice, which git's commands never make, is read with one of them).
    MergedTrees merged;
    if (stash_hex == base_hex || stash_hex == current) {
        merged.tree = current;
    } else {
        std::expected<std::optional<MergedTrees>, std::string> merge =
            apply_merge(repo.get(), workdir, base_hex, current, stash_hex);
        if (!merge) throw AppError::git(merge.error());
        if (!*merge) return WriterApply::not_reached;
        merged = std::move(**merge);
        if (attributes_deleted) {
            const std::optional<std::vector<std::string>> landed = paths_changed(workdir, current, merged.tree);
            if (!landed || encoding_named(workdir, merged.tree, *landed)) return WriterApply::not_reached;
        }
    }
    if (sparse_plain) {
        const std::optional<std::vector<std::string>> landed = paths_changed(workdir, current, merged.tree);
        if (!landed) return WriterApply::not_reached;
        std::vector<std::string> touched = *landed;
        std::set<std::string> conflicted;
        for (const ConflictStage& c : merged.conflicts) {
            touched.push_back(c.path);
            conflicted.insert(c.path);
        }
        // A stashed change left out that the merge does not conflict on lands under the bit, no
        // file for it (or beside no conflict at all, written out): git's.
        for (const std::string& p : conflicts_outside)
            if (!conflicted.contains(p)) return WriterApply::not_reached;
        Tree landed_tree;
        // A file left out that the stash edits lands as the stash has it: in a clean merge written
        // out by the unstaging, beside conflicts left in the index under the bit, no file for it,
        // as git's merge leaves it. Anything else the merge changes there is one of its
        // conflicts, or git's.
        for (const std::string& p : touched) {
            if (patterns->includes(p)) continue;
            if (conflicted.contains(p)) {
                if (!conflicts_outside.contains(p)) return WriterApply::not_reached;
                continue;
            }
            if (!edits_outside.contains(p)) return WriterApply::not_reached;
            if (!landed_tree) {
                git_oid id{};
                check(git_oid_fromstr(&id, merged.tree.c_str()));
                check(git_tree_lookup(out(landed_tree), repo.get(), &id));
            }
            const auto landed_file = regular_file_in(landed_tree.get(), p);
            const auto stashed_file = regular_file_in(stash_tree.get(), p);
            if (!landed_file || !stashed_file || !git_oid_equal(&landed_file->first, &stashed_file->first) ||
                landed_file->second != stashed_file->second)
                return WriterApply::not_reached;
        }
        // A conflict git lands otherwise is git's, told before the index is written or the
        // reset below moves a ref (the entries it judges stand there as they stand after those).
        if (!merged.clean && !sparse_conflicts_landable(repo.get(), held->get(), *patterns, merged, nullptr, nullptr))
            return WriterApply::not_reached;
    }
    if (!conflicts_since.empty()) {
        std::set<std::string> conflicted;
        for (const ConflictStage& c : merged.conflicts) conflicted.insert(c.path);
        for (const std::string& p : conflicts_since)
            if (!conflicted.contains(p)) return WriterApply::not_reached;
    }
    std::optional<std::string> index_tree;
    if (has_index)
        index_tree = fitted ? *fitted : staged_changes_onto(workdir, current, oid_hex(&*stash_id), index_file);
    // An entry whose skip-worktree bit was set by hand that the merge or the restored index
    // changes leaves the apply to git, told before anything is written or a ref moves: the merge
    // can carry a stashed edit through a rename HEAD made since to a path the stash never changed.
    if (by_hand) {
        std::vector<std::string> touched;
        for (const ConflictStage& c : merged.conflicts) touched.push_back(c.path);
        for (const std::string& to : {merged.tree, index_tree.value_or(current)}) {
            const std::optional<std::vector<std::string>> changed = paths_changed(workdir, current, to);
            if (!changed) return WriterApply::not_reached;
            touched.insert(touched.end(), changed->begin(), changed->end());
        }
        if (any_skipped(held->get(), touched)) return WriterApply::not_reached;
    }
    if (index_hook && has_index) {
        // Restoring the index, git's apply writes the index it refreshed before it puts the staged
        // changes in (fitted above, before anything was written).
        index_written("0", tree_written ? 2 : 1);
        // Then git's apply puts them into the index itself (`git apply --cached`), works its tree
        // out anew, and resets the index to HEAD (`git reset --refresh`, which moves ORIG_HEAD and
        // HEAD once the index is written), each write running the hook.
        const std::string stash_hex_id = oid_hex(&*stash_id);
        const GitOutput patch =
            run_git(workdir, {"diff-tree", "--binary", stash_hex_id + "^2^.." + stash_hex_id + "^2"});
        const GitOutput applied = run_git(workdir, {"apply", "--cached"},
                                          {.config = {{"core.hooksPath", "/dev/null"}},
                                           .index_file = index_file, .input = patch.stdout});
        if (patch.exit_code != 0 || applied.exit_code != 0)
            throw AppError::git(std::string(utf8::trim_white_space(patch.stderr + applied.stderr)));
        index_written("0");
        const struct stat unwritten = stat_of(index_file);
        git_line(workdir, {"-c", "core.hooksPath=/dev/null", "write-tree"}, index_file);
        if (rewritten(unwritten, stat_of(index_file))) index_written("0");
        git_line(workdir, {"-c", "core.hooksPath=/dev/null", "read-tree", "--reset", head_hex}, index_file);
        refresh_index_through_git(workdir, held->lock());
        // The reset's hook runs once it wrote the index, and its refs move after, no lock held; a
        // reference-transaction hook refusing one ends the reset there and the apply goes on.
        index_written("0", 1, "1", [&] {
            try {
                move_refs_as_reset_does(workdir);
            } catch (const AppError& e) {
                if (e.kind() != ErrorKind::Git) throw;
            }
        });
    } else if (reset_first) {
        // git's reset writes the index before it moves the refs, and holds no lock as they move.
        // Nothing below leaves the apply to git once they moved. git's apply goes on whatever its
        // reset answers (a hook refusing ORIG_HEAD ends the reset there, HEAD unmoved).
        if (ref_hook) {
            held->commit();
            locked.reset();
        }
        try {
            move_refs_as_reset_does(workdir);
        } catch (const AppError& e) {
            if (e.kind() != ErrorKind::Git) throw;
        }
        if (ref_hook) {
            locked.emplace(repo.get());
            held = &*locked;
            check(git_index_read(held->get(), 1));
        }
    }

    // On conflicts in a sparse checkout git's apply lands the merge as its merge does: the
    // patterns applied, the conflicted paths written out (sparse_conflicts_landable says where
    // that is certain), where a clean apply writes out every path it changes. In a sparse index
    // the conflicts keep the folders as git's read left them (sparse_folds_as_read), and that
    // read cleared the bit of each file left out that is back.
    std::optional<SparseFoldsAsRead> as_read;
    if (fold && !merged.clean) {
        std::string read_from = index_file;
        read_from.resize(read_from.size() - std::string_view(".lock").size());
        if (!(as_read = sparse_folds_as_read(repo.get(), held->get(), *patterns, read_from, merged.tree)))
            return WriterApply::not_reached;
    }
    if (sparse && !merged.clean &&
        !sparse_conflicts_landable(repo.get(), held->get(), *patterns, merged, nullptr, as_read ? &*as_read : nullptr))
        return WriterApply::not_reached;
    if (as_read) unskip_present_files(repo.get(), held->get());
    const bool apply_patterns = !sparse || !merged.clean || restores_outside || !edits_outside.empty();
    Tree merged_tree;
    {
        git_oid id{};
        check(git_oid_fromstr(&id, merged.tree.c_str()));
        check(git_tree_lookup(out(merged_tree), repo.get(), &id));
    }

    struct Untracked {
        std::string path;
        git_oid id{};
        std::uint32_t mode = 0;
    };
    std::vector<Untracked> untracked_files;
    if (has_untracked) {
        auto each = [](const char* root, const git_tree_entry* entry, void* payload) -> int {
            if (git_tree_entry_type(entry) != GIT_OBJECT_BLOB) return 0;
            auto* files = static_cast<std::vector<Untracked>*>(payload);
            files->push_back({std::string(root) + git_tree_entry_name(entry), *git_tree_entry_id(entry),
                              static_cast<std::uint32_t>(git_tree_entry_filemode(entry))});
            return 0;
        };
        check(git_tree_walk(untracked_tree.get(), GIT_TREEWALK_PRE, each, &untracked_files));
        // In the order of an index of them, the order git checks them out in.
        std::sort(untracked_files.begin(), untracked_files.end(),
                  [](const Untracked& a, const Untracked& b) { return a.path < b.path; });
        if (by_hand) {
            std::vector<std::string> saved;
            for (const Untracked& u : untracked_files) saved.push_back(u.path);
            if (any_skipped(held->get(), saved)) return WriterApply::not_reached;
        }
    }
    // Beside the hook git's apply reads the saved untracked files into an index of their own
    // (`git read-tree`, which runs the hook handed that index, no lock held on the repository's)
    // to check them out from: so here, the held lock let go first.
    std::optional<StashIndexName> untracked_index;
    struct Gone {
        std::string path;
        ~Gone() {
            if (!path.empty()) ::unlink(path.c_str());
        }
    } untracked_index_gone;
    auto read_untracked_beside_hook = [&] {
        locked.reset();
        untracked_index.emplace(*untracked_index_folder);
        untracked_index_gone.path = untracked_index->file(workdir);
        (void)run_git(workdir, {"read-tree", oid_hex(git_tree_id(untracked_tree.get()))},
                      {.index_file = untracked_index->name()});
        // git checks out what that read put in its index: of a tree naming a path both as a file
        // and as a folder (which git's commands never make, a hostile stash's) the folder's files
        // alone. So are these written.
        const GitOutput listed = run_git(workdir, {"ls-files", "-s", "-z"},
                                         {.config = {{"core.hooksPath", "/dev/null"}},
                                          .index_file = untracked_index->name()});
        if (listed.exit_code == 0) {
            std::vector<Untracked> read;
            for (const std::string& line : nul_list(listed.stdout)) {
                // "<mode> <id> <stage>\t<path>"
                const std::size_t tab = line.find('\t');
                Untracked u;
                if (tab == std::string::npos || tab < 8 + GIT_OID_HEXSZ ||
                    git_oid_fromstrn(&u.id, line.c_str() + line.find(' ') + 1, GIT_OID_HEXSZ) != 0) {
                    git_error_clear();
                    read.clear();
                    break;
                }
                u.mode = static_cast<std::uint32_t>(std::stoul(line.substr(0, line.find(' ')), nullptr, 8));
                u.path = line.substr(tab + 1);
                read.push_back(std::move(u));
            }
            if (!read.empty()) untracked_files = std::move(read);
        }
    };
    // The saved untracked files written as git checks them out without forcing: one whose place
    // is taken now (by a file of the work tree's own, the applied tree's, a folder) is left and
    // named; one with a file or a link standing where its folder belongs stops the restore there,
    // the files after it not written. What git says of those.
    auto write_untracked = [&] {
        std::string left;
        WorktreeWriter writer(repo.get());
        for (const Untracked& u : untracked_files) {
            const WorktreeWriter::Found found = writer.look(u.path);
            if (!found.blocked_at.empty()) {
                left += "fatal: cannot create directory at '" + found.blocked_at + "': File exists\n";
                break;
            }
            if (found.kind != WorktreeWriter::Kind::Missing) {
                left += u.path + " already exists, no checkout\n";
                continue;
            }
            if (saved_forms) {
                if (const auto form = saved_forms->find(u.path);
                    form != saved_forms->end() && git_oid_equal(&u.id, &form->second.id) &&
                    (u.mode == GIT_FILEMODE_BLOB || u.mode == GIT_FILEMODE_BLOB_EXECUTABLE)) {
                    writer.put(u.path, form->second.bytes, u.mode);
                    continue;
                }
            }
            git_index_entry entry{};
            entry.path = u.path.c_str();
            entry.mode = u.mode;
            entry.id = u.id;
            writer.write(entry);
        }
        return left;
    };
    // git's plain apply writes the index it refreshed (twice where its tree was worked out anew)
    // before its merge: written once nothing above can leave the apply to git. On its base, where
    // that refresh or that tree changed the index, the merge and the unstaging write it too.
    if (index_hook && !has_index)
        index_written("0", (tree_written ? 2 : 1) + (on_its_base && (refresh_changed || tree_written) ? 2 : 0));

    // Local edits or untracked files in the way refuse the apply as they refuse git's, before
    // anything is written. In a sparse checkout git's refusal still writes the index it refreshed
    // (a file back outside the patterns loses its bit there, a sparse index folded again): after
    // edits refused the move, the held lock holds that refreshed index untouched.
    // A base naming a path twice (a link and a folder of one name, which no index holds both of):
    // git's merge finds that path's entry not up to date and refuses the apply, the stash kept,
    // its saved untracked files still restored. The writer's landing there would take the
    // folder's files away, or write through the link: refused the same, before it writes any.
    if (stash_hex != base_hex && stash_hex != current) {
        if (const std::set<std::string> twice = names_twice(workdir, base_hex); !twice.empty()) {
            std::string words = base_naming_paths_twice_words(workdir, current, index_file, twice);
            if (index_hook && has_untracked) read_untracked_beside_hook();
            else if (!index_hook) held->commit();
            const std::string left = has_untracked ? write_untracked() : std::string();
            if (!left.empty()) words += "\n" + left + "error: could not restore untracked files from stash";
            throw AppError::git(words);
        }
    }
    if (auto refused = land_merge_result(repo.get(), *held, current, merged, apply_patterns)) {
        // git's apply sets an untracked file in the way outside the patterns aside under a name
        // of its own making: that is git's to do, the lock left uncommitted. One in the way inside
        // them (a link where a folder of the stash's belongs too) git's apply there overwrites,
        // the user's file lost: the writer refuses it as git refuses it without a sparse checkout.
        // (Beside a hook the stash changes nothing outside them, sparse_apply_beside_hook says:
        // what is in the way stands on its way inside, and it is refused as anywhere else.)
        if (sparse && !sparse_plain) {
            if (!refused->blocked) return WriterApply::not_reached;
            for (const std::string& p : refused->untracked)
                if (!patterns->includes(p)) return WriterApply::not_reached;
        }
        // Beside the hook git's apply that local edits or untracked files in the way refuse still
        // restores the saved untracked files (the hook run as it reads them), the index left as
        // its refresh (and its reset, restoring the index) wrote it.
        if (index_hook && has_untracked) {
            std::string words = apply_refusal_words(*refused);
            read_untracked_beside_hook();
            const std::string left = write_untracked();
            if (!left.empty()) words += "\n" + left + "error: could not restore untracked files from stash";
            throw AppError::git(words);
        }
        if (sparse && !index_hook && refused->untracked.empty()) {
            // git's refresh writes the lock only where it changed an entry's record, so a bit
            // cleared from a file that is back stands only in the held index: write it as it is.
            unskip_present_files(repo.get(), held->get());
            held->save();
            if (fold) fold_sparse_index_around_conflicts(workdir, *patterns, held->lock());
            held->commit();
        }
        throw AppError::git(apply_refusal_words(*refused));
    }
    // git's merge leaves its result (markers and all) in AUTO_MERGE once it has written it, a file
    // written outright: no reference-transaction hook sees it, so none runs for it here either. A
    // stash whose work tree is its base merges nothing ("Already up to date."), and git writes none.
    if (stash_hex != base_hex)
        git_line(workdir, {"-c", "core.hooksPath=/dev/null", "update-ref", "--no-deref", "AUTO_MERGE", merged.tree},
                 index_file);
    if (index_tree && !reset_first && !index_hook) move_refs_as_reset_does(workdir);
    // git's merge writes the index it landed, its work tree written, where it merged anything.
    if (index_hook && !on_its_base) {
        held->save();
        refresh_index_through_git(workdir, held->lock());
        index_written("1");
    }

    // The merge staged what it changed; as git's apply, only the files new to the index stay
    // staged, every other path gets back the index's entry it had. After conflicts git leaves it
    // all staged, and the conflicted paths at their stages.
    if (merged.clean && index_tree) {
        Object restored;
        check(git_revparse_single(out(restored), repo.get(), index_tree->c_str()));
        Diff to_restore;
        git_diff_options options = GIT_DIFF_OPTIONS_INIT;
        options.flags = GIT_DIFF_INCLUDE_TYPECHANGE;
        check(git_diff_tree_to_index(out(to_restore), repo.get(), object_as<git_tree>(restored.get()), held->get(), &options));
        // The index ends as the restored tree: what it lacks goes first, so that an entry put
        // back where a folder's entries stood (a link where a/post-checkout was) finds them gone.
        const std::size_t n = git_diff_num_deltas(to_restore.get());
        for (std::size_t i = 0; i < n; ++i) {
            const git_diff_delta* delta = git_diff_get_delta(to_restore.get(), i);
            if (delta->status == GIT_DELTA_ADDED) check(git_index_remove(held->get(), delta->new_file.path, 0));
        }
        for (std::size_t i = 0; i < n; ++i) {
            const git_diff_delta* delta = git_diff_get_delta(to_restore.get(), i);
            if (delta->status == GIT_DELTA_ADDED) continue;
            git_index_entry entry{};
            entry.path = delta->old_file.path;
            entry.mode = delta->old_file.mode;
            entry.id = delta->old_file.id;
            // An entry the merge left keeps its skip-worktree bit, as git's reset of the index
            // carries it over; one the merge took away comes back without it.
            if (const git_index_entry* was = git_index_get_bypath(held->get(), entry.path, 0))
                entry.flags_extended = was->flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE;
            check(git_index_add(held->get(), &entry));
        }
    } else if (merged.clean) {
        Object current_object;
        check(git_revparse_single(out(current_object), repo.get(), current.c_str()));
        Diff staged_diff;
        git_diff_options options = GIT_DIFF_OPTIONS_INIT;
        options.flags = GIT_DIFF_INCLUDE_TYPECHANGE;
        check(git_diff_tree_to_index(out(staged_diff), repo.get(), object_as<git_tree>(current_object.get()), held->get(), &options));
        const std::size_t n = git_diff_num_deltas(staged_diff.get());
        // git's unstaging resets the index and then adds the new files again, each replacing an
        // entry of the reset's where a file and a folder of one name meet (a file of HEAD's the
        // stash staged as a folder of files): such an entry is not put back.
        std::set<std::string> added;
        for (std::size_t i = 0; i < n; ++i)
            if (const git_diff_delta* delta = git_diff_get_delta(staged_diff.get(), i); delta->status == GIT_DELTA_ADDED)
                added.insert(delta->new_file.path);
        auto meets_added = [&](const std::string& p) {
            for (std::size_t slash = p.find('/'); slash != std::string::npos; slash = p.find('/', slash + 1))
                if (added.contains(p.substr(0, slash))) return true;
            const auto under = added.lower_bound(p + "/");
            return under != added.end() && under->starts_with(p + "/");
        };
        std::optional<WorktreeWriter> writer;
        for (std::size_t i = 0; i < n; ++i) {
            const git_diff_delta* delta = git_diff_get_delta(staged_diff.get(), i);
            if (delta->status == GIT_DELTA_ADDED) continue;
            if (delta->status == GIT_DELTA_DELETED && meets_added(delta->old_file.path)) continue;
            // An edit the merge put under a skip-worktree bit is written out as git's unstaging
            // writes it, the entry put back without the bit and recorded as nothing written.
            if (edits_outside.contains(delta->new_file.path)) {
                const git_index_entry* merged_entry = git_index_get_bypath(held->get(), delta->new_file.path, 0);
                if (!merged_entry) throw AppError::git("the merged index lost " + std::string(delta->new_file.path));
                if (!writer) writer.emplace(repo.get());
                (void)writer->write(*merged_entry);
            }
            git_index_entry entry{};
            entry.path = delta->old_file.path;
            entry.mode = delta->old_file.mode;
            entry.id = delta->old_file.id;
            check(git_index_add(held->get(), &entry));
        }
    }
    // The index in place, and then git's apply writes the index with the changes unstaged again;
    // after conflicts it leaves the index as its merge wrote it.
    auto index_in_place = [&] {
        // Beside the hook nothing merged leaves the index as its refresh wrote it, as git's does,
        // but for the staged changes restored, which git's apply writes as it puts them back.
        if (index_hook && on_its_base && !index_tree) return;
        held->save();
        refresh_index_through_git(workdir, held->lock());
        if (fold) fold_sparse_index_around_conflicts(workdir, *patterns, held->lock(), as_read ? &*as_read : nullptr);
        held->commit();
        if (index_hook && merged.clean) (void)run_hook(workdir, "post-index-change", {index_tree ? "1" : "0", "0"});
    };
    // Beside the hook git's apply puts that index in place before it reads the untracked files
    // into an index of their own, the writer then writing them.
    const bool untracked_after_index = index_hook && has_untracked;
    if (untracked_after_index) {
        index_in_place();
        read_untracked_beside_hook();
        locked.emplace(repo.get());
        held = &*locked;
    }
    // Then the saved untracked files, after the merge (and its conflicts) landed.
    std::string said;
    try {
        said = write_untracked();
    } catch (...) {
        if (!untracked_after_index) {
            held->save();
            held->commit();  // the tracked files are written: the index records them
        }
        throw;
    }
    if (!untracked_after_index) index_in_place();
    // After conflicts the apply answers as conflicted, as git's does; otherwise the files left
    // make it fail in git's words, the rest done.
    if (!merged.clean) return WriterApply::conflicted;
    if (!said.empty()) throw AppError::git(said + "error: could not restore untracked files from stash");
    return WriterApply::clean;
}

}  // namespace

bool apply_set_aside(const std::string& path, const std::string& id, bool restore_index) {
    git_oid oid{};
    if (id.size() != GIT_OID_HEXSZ || git_oid_fromstr(&oid, id.c_str()) != 0) {
        git_error_clear();
        throw AppError::invalid("not a stash commit id: " + id);
    }
    WriterApply applied = WriterApply::not_reached;
    try {
        applied = apply_commit_through_writer(path, oid, restore_index);
    } catch (const AppError& e) {
        // Local edits or untracked files in the way refuse it with nothing written: as git's
        // apply failing, the stash is kept.
        if (e.kind() == ErrorKind::Git) return false;
        throw;
    }
    if (applied != WriterApply::not_reached) return applied == WriterApply::clean;
    IndexLock held = IndexLock::of_repository(path);
    // An apply git's merge would take the folder of a path its base names twice away in fails
    // with nothing written, the stash kept.
    if (refusal_beside_a_base_naming_a_path_twice(path, id, restore_index, held.index_file())) return false;
    std::vector<std::string> args{"stash", "apply"};
    if (restore_index) args.push_back("--index");
    args.push_back(id);
    // git's merge and rebase show no one the status their apply ends in. Where that status would
    // wait for ever on a named pipe in an untracked folder (refused, after the changes were set
    // aside and the branch moved), the quiet apply brings them back without it, refreshing the
    // index as the status would.
    try {
        refuse_waiting_untracked_walk(path, args, held.index_file());
    } catch (const AppError& e) {
        if (e.kind() != ErrorKind::Git) throw;
        args.insert(args.begin() + 2, "-q");
    }
    const GitOutput run = run_git(path, args, {.index_file = held.index_file()});
    held.commit();
    return run.exit_code == 0;
}

void stash_apply(const std::string& path, std::uint32_t index, bool restore_index) {
    if (apply_through_writer(path, index, restore_index) == WriterApply::not_reached)
        apply_through_git(path, index, restore_index);
}

namespace {

// Drops the stash at `index` as git lists the stashes, through git: the library counts the
// entries of a log git reads otherwise (a last line without its line end) and cannot write back
// one it reads (entries without a message).
void drop_stash(const std::string& path, std::uint32_t index) {
    const GitOutput run = run_git(path, {"stash", "drop", "-q", fmt::format("stash@{{{}}}", index)});
    if (run.exit_code != 0) {
        const std::string_view why = utf8::trim_white_space(run.stderr);
        throw AppError::git(std::string(why.empty() ? "git could not drop the stash" : why));
    }
}

}  // namespace

void stash_pop(const std::string& path, std::uint32_t index) {
    // An apply that went in only as conflicts keeps the stash: once those are resolved it would be
    // gone otherwise. So: apply, and drop only a clean apply, as git's own pop does.
    const WriterApply applied = apply_through_writer(path, index, false);
    if (applied == WriterApply::conflicted ||
        (applied == WriterApply::not_reached && apply_through_git(path, index, false)))
        throw AppError::other(std::string(kPopConflictMessage));
    drop_stash(path, index);
}

void stash_drop(const std::string& path, std::uint32_t index) { drop_stash(path, index); }

namespace {

std::string stash_branch_failure(const std::string& said) { return "stash branch failed: " + said; }

// Whether HEAD at `path` names the local branch `branch`.
bool head_names_branch(const std::string& path, const std::string& branch) {
    const GitOutput head = run_git(path, {"symbolic-ref", "-q", "HEAD"});
    return head.exit_code == 0 && utf8::trim_white_space(head.stdout) == "refs/heads/" + branch;
}

// Of a change staged at `at`, a path HEAD and the stash's base differ at (`moving` holds every
// such path), described by `raw` as `git diff-index --cached -r` describes it (":<HEAD's mode>
// <the index's mode> <HEAD's id> <the index's id> <status>"): whether the index holds there other
// than `base` holds, which git's checkout of the base refuses, or nothing where the judgement is
// left to git (a folder or a submodule on either side or on the way, an entry only meant to be
// added).
std::optional<bool> staged_in_the_way_of_switch(git_commit* base, git_index* index, const std::string& raw,
                                                const std::string& at, const std::set<std::string>& moving) {
    for (std::size_t slash = at.find('/'); slash != std::string::npos; slash = at.find('/', slash + 1))
        if (moving.contains(at.substr(0, slash))) return std::nullopt;
    if (const auto below = moving.lower_bound(at + "/"); below != moving.end() && below->starts_with(at + "/"))
        return std::nullopt;
    std::istringstream line(raw.starts_with(':') ? raw.substr(1) : raw);
    std::string head_mode, index_mode, head_id, index_id;
    line >> head_mode >> index_mode >> head_id >> index_id;
    const auto plain = [](const std::string& mode) {
        return mode == "000000" || mode == "100644" || mode == "100755" || mode == "120000";
    };
    if (!plain(head_mode) || !plain(index_mode)) return std::nullopt;
    if (const git_index_entry* e = git_index_get_bypath(index, at.c_str(), 0);
        e && (e->flags_extended & GIT_INDEX_ENTRY_INTENT_TO_ADD))
        return std::nullopt;
    Tree base_tree;
    check(git_commit_tree(out(base_tree), base));
    TreeEntry there;
    const int found = git_tree_entry_bypath(out(there), base_tree.get(), at.c_str());
    if (found == GIT_ENOTFOUND) {
        git_error_clear();
        return index_mode != "000000";
    }
    check(found);
    const std::string base_mode = fmt::format("{:06o}", static_cast<unsigned>(git_tree_entry_filemode(there.get())));
    if (!plain(base_mode) || base_mode == "000000") return std::nullopt;
    return base_mode != index_mode || oid_hex(git_tree_entry_id(there.get())) != index_id;
}

// Whether nothing but the changes staged at the paths in `staged` stands in the way of a switch
// moving the paths in `moving`: no change not staged at one of them, and nothing untracked
// (ignored or not) at one, inside one or where one's folder belongs, but for the files deletions
// staged at `staged` left. Where git cannot say, as if something did.
bool alone_in_the_way(const std::string& path, const std::set<std::string>& moving,
                      const std::set<std::string>& staged) {
    const GitOutput edited = run_git(path, {"diff-files", "--name-only", "-z"});
    const GitOutput loose = run_git(path, {"ls-files", "-o", "-z"});
    if (edited.exit_code != 0 || loose.exit_code != 0) return false;
    for (const std::string& p : nul_list(edited.stdout))
        if (moving.contains(p)) return false;
    for (std::string p : nul_list(loose.stdout)) {
        if (p.ends_with('/')) p.pop_back();  // a repository of its own, not looked into
        if (staged.contains(p)) continue;
        if (moving.contains(p)) return false;
        if (const auto below = moving.lower_bound(p + "/"); below != moving.end() && below->starts_with(p + "/"))
            return false;
        for (std::size_t slash = p.find('/'); slash != std::string::npos; slash = p.find('/', slash + 1))
            if (moving.contains(p.substr(0, slash))) return false;
    }
    return true;
}

// `git stash branch` as git runs it (`checkout -b <branch> <stash's base>`, `stash apply --index`,
// `stash drop`) with the switch and the apply written by the work tree's one writer. False, with
// nothing changed, where git's own command is left to run and to word its refusal: no such stash,
// a name git refuses or a branch of that name already there, a sparse checkout switched on
// without its patterns file, a bare repository, a post-index-change hook beside which the apply
// could be git's (see below), a switch the writer leaves to git beside a reference-transaction
// hook. A switch that local edits are in the way of takes the new branch back again.
bool branch_through_writer(const std::string& path, std::uint32_t index, const std::string& branch) {
    git_oid base_id{};
    std::function<void()> status_as_apply_ends;
    {
        Repository repo;
        try {
            repo = open_repo(path);
        } catch (const AppError&) {
            return false;  // git's own run says what is wrong with the folder
        }
        if (git_repository_is_bare(repo.get())) return false;
        // git's apply ends in a `git status` of its own, which writes the index, running a
        // post-index-change hook, only where its read finds entries racily clean: beside that hook
        // the same status is run where git's runs, handed the folders as git hands them, so that
        // its read decides as git's does. A post-checkout hook the writer's switch runs as git's
        // checkout runs it, and the transactions a reference-transaction hook sees are git's own
        // updates, where git's command runs them.
        if (hook_stands(path, {}, {"post-index-change"})) {
            std::error_code failed;
            const std::filesystem::path top =
                std::filesystem::canonical(git_repository_workdir(repo.get()), failed);
            const std::filesystem::path git_dir = std::filesystem::canonical(git_repository_path(repo.get()), failed);
            if (failed) return false;
            // Its write of the index is an optional one, which the Git child environment turns off.
            status_as_apply_ends = [path, top, git_dir] {
                (void)run_git(path, {"status"},
                              {.env = {{"GIT_WORK_TREE", top.string()}, {"GIT_DIR", git_dir.string()},
                                       {"GIT_OPTIONAL_LOCKS", "1"}}});
            };
        }
        // A sparse checkout's switch applies its patterns, where they are there to read.
        if (sparse_checkout_on(repo.get()) && !SparsePatterns::of(repo.get())) return false;
        std::optional<git_oid> stash_id;
        for (const StashRef& stash : enumerate_stashes(repo.get()))
            if (stash.index == index) stash_id = stash.oid;
        if (!stash_id) return false;
        Commit stash, base;
        if (git_commit_lookup(out(stash), repo.get(), &*stash_id) != 0) {
            git_error_clear();
            return false;
        }
        if (git_commit_parentcount(stash.get()) < 2) return false;
        check(git_commit_parent(out(base), stash.get(), 0));
        base_id = *git_commit_id(base.get());
        // git's checkout refuses an index holding unmerged entries before it writes anything,
        // naming each such path once (its standard output), wherever HEAD and the branch point
        // and whatever hooks stand: refused here in its words once the name is known to be one
        // git's command would take.
        std::string unmerged;
        {
            Index held;
            check(git_repository_index(out(held), repo.get()));
            std::string last;
            const std::size_t n = git_index_entrycount(held.get());
            for (std::size_t i = 0; i < n; ++i) {
                const git_index_entry* e = git_index_get_byindex(held.get(), i);
                if (!e || git_index_entry_stage(e) == 0 || (!unmerged.empty() && last == e->path)) continue;
                last = e->path;
                unmerged += "\n" + last + ": needs merge";
            }
        }
        // Beside that hook the apply that follows the switch is the writer's only where nothing
        // leaves it to git (apply_commit_through_writer): no sparse checkout, no skip-worktree bit
        // where it writes and nothing staged that the switch would not carry over (see below).
        // Saved untracked files too, where the Git folder is one whose temporary index the writer
        // names as git's apply names it. Elsewhere git's whole command.
        bool refreshed_first = false;
        std::optional<std::string> staged_in_the_way;  // refused once the name is known to be git's to take
        bool switch_refuses = false;  // the switch refuses before it writes, so no apply follows
        if (status_as_apply_ends && unmerged.empty()) {
            const unsigned parents = git_commit_parentcount(stash.get());
            if (parents > 3 || sparse_checkout_on(repo.get())) return false;
            Index held;
            check(git_repository_index(out(held), repo.get()));
            // A skip-worktree bit set by hand stays through the switch and the apply as git's keep
            // it on an entry neither moves nor the stash's saved untracked files land on (one they
            // change is git's, and so is the apply of saved untracked files beside staged changes
            // to restore there: apply_commit_through_writer).
            if (any_skip_worktree(held.get())) {
                const GitOutput head_tree = run_git(path, {"rev-parse", "-q", "--verify", "HEAD^{tree}"});
                if (head_tree.exit_code != 0) return false;
                const std::string base_hex = oid_hex(git_commit_tree_id(base.get()));
                const std::string stash_hex = oid_hex(git_commit_tree_id(stash.get()));
                Commit staged;
                check(git_commit_parent(out(staged), stash.get(), 1));
                const std::string staged_hex = oid_hex(git_commit_tree_id(staged.get()));
                std::vector<std::pair<std::string, std::string>> moves{
                    {std::string(utf8::trim_white_space(head_tree.stdout)), base_hex},
                    {base_hex, stash_hex},
                    {base_hex, staged_hex}};
                if (parents == 3) {
                    if (staged_hex != base_hex) return false;
                    Commit saved;
                    check(git_commit_parent(out(saved), stash.get(), 2));
                    moves.emplace_back(std::string(kEmptyTreeId), oid_hex(git_commit_tree_id(saved.get())));
                }
                for (const auto& [from, to] : moves) {
                    const std::optional<std::vector<std::string>> moved = paths_changed(path, from, to);
                    if (!moved || any_skipped(held.get(), *moved)) return false;
                }
            }
            const GitOutput staged_now = run_git(path, {"diff-index", "--cached", "-r", "-z", "HEAD", "--"});
            if (staged_now.exit_code != 0) return false;
            if (!staged_now.stdout.empty()) {
                // git's switch carries changes staged at paths HEAD and the stash's base agree on.
                // Its apply then goes on onto the index holding them: a plain one where the stash
                // staged nothing or what the index now holds staged, which keeps them staged as
                // the writer's apply does. One restoring the stash's index resets the index to
                // HEAD, unstaging them (a staged version the work tree no longer holds lost),
                // before its merge refuses to land: refused here before anything is written, as
                // the writer's apply refuses it.
                const std::string base_hex = oid_hex(git_commit_tree_id(base.get()));
                const GitOutput head_tree = run_git(path, {"rev-parse", "-q", "--verify", "HEAD^{tree}"});
                if (head_tree.exit_code != 0) return false;
                const std::optional<std::vector<std::string>> moved =
                    paths_changed(path, std::string(utf8::trim_white_space(head_tree.stdout)), base_hex);
                if (!moved) return false;
                const std::set<std::string> moving(moved->begin(), moved->end());
                std::string named;
                std::string carried;  // what stays staged once the switch is made, as `staged_now` says it
                std::set<std::string> in_the_way;  // staged at paths the switch moves, otherwise than the base
                bool back_to_base = false;  // staged at a path the switch moves as the base holds it
                const std::vector<std::string> fields = nul_list(staged_now.stdout);
                for (std::size_t i = 0; i + 1 < fields.size(); i += 2) {
                    const std::string& at = fields[i + 1];
                    if (moving.contains(at)) {
                        // A change staged at a path the switch moves, a file or a link or nothing
                        // on each side, no folder of either on its way: git's checkout refuses it
                        // before it writes anything, unless the index holds there what the base
                        // holds, which the switch then keeps, nothing staged there any more.
                        // Elsewhere git's command.
                        const std::optional<bool> refused =
                            staged_in_the_way_of_switch(base.get(), held.get(), fields[i], at, moving);
                        if (!refused) return false;
                        if (*refused) in_the_way.insert(at);
                        else back_to_base = true;
                        continue;
                    }
                    named += "\n  " + at;
                    carried += fields[i] + '\0' + at + '\0';
                }
                // The writer's switch names the changes staged in its way as git's checkout names
                // them, in the index's order, where they are all there is in the way: git's checkout
                // says more of edits not staged and of untracked files there (an untracked file
                // where the base and the index lack what HEAD holds it would remove, which a
                // deletion staged as the base has it leaves). Elsewhere git's command.
                if ((!in_the_way.empty() || back_to_base) && !alone_in_the_way(path, moving, in_the_way))
                    return false;
                switch_refuses = !in_the_way.empty();
                Commit staged;
                check(git_commit_parent(out(staged), stash.get(), 1));
                const std::string staged_hex = oid_hex(git_commit_tree_id(staged.get()));
                if (!switch_refuses && !carried.empty() && staged_hex != base_hex) {
                    const GitOutput stashed = run_git(path, {"diff-tree", "-r", "-z", base_hex, staged_hex});
                    if (stashed.exit_code != 0) return false;
                    // ":<old mode> <new mode> <old id> <new id> <status>" and the path, each ended
                    // by a NUL: the new side of each (its mode and id at its path), as the index
                    // holds it.
                    auto new_sides = [](const std::string& raw) {
                        std::set<std::string> sides;
                        const std::vector<std::string> fields = nul_list(raw);
                        for (std::size_t i = 0; i + 1 < fields.size(); i += 2) {
                            std::istringstream line(fields[i]);
                            std::string old_mode, new_mode, old_id, new_id;
                            line >> old_mode >> new_mode >> old_id >> new_id;
                            sides.insert(new_mode + " " + new_id + "\t" + fields[i + 1]);
                        }
                        return sides;
                    };
                    if (new_sides(carried) != new_sides(stashed.stdout))
                        staged_in_the_way = "cannot restore the stash's index over changes staged since: the reset "
                                            "to HEAD it needs would unstage them:" +
                                            named + "\ncommit or unstage them first, or apply the stash without its index";
                }
            }
            if (parents == 3) {
                const std::string workdir = git_repository_workdir(repo.get());
                if (!staged_in_the_way && !stash_index_folder(repo.get(), workdir)) return false;
                // The switch carries changes not staged over (or refuses as git's checkout does),
                // and the apply goes on beside them and beside untracked files, or refuses its
                // merge as git's does, its saved files restored all the same.
                //
                // Of a stash whose work tree and index are its base, git's apply writes the index
                // once more where its refresh changes an entry: git's checkout refreshed the index
                // before moving it, as the writer's switch does not, so the index is refreshed
                // first (an entry's record alone changes, no hook runs for it) as git's is.
                Commit staged;
                check(git_commit_parent(out(staged), stash.get(), 1));
                // A switch refused writes nothing, the index's records included.
                refreshed_first = !switch_refuses &&
                                  git_oid_equal(git_commit_tree_id(stash.get()), git_commit_tree_id(base.get())) &&
                                  git_oid_equal(git_commit_tree_id(staged.get()), git_commit_tree_id(base.get()));
            }
        }
        if (run_git(path, {"check-ref-format", "--branch", branch}).exit_code != 0) return false;
        Reference existing;
        if (git_reference_lookup(out(existing), repo.get(), ("refs/heads/" + branch).c_str()) == 0) return false;
        git_error_clear();
        if (!unmerged.empty())
            throw AppError::other(stash_branch_failure("you need to resolve your current index first" + unmerged));
        if (staged_in_the_way) throw AppError::other(stash_branch_failure(*staged_in_the_way));
        if (refreshed_first) {
            LockedIndex held(repo.get());
            refresh_index_through_git(git_repository_workdir(repo.get()), held.lock());
            held.commit();
        }
        Reference made;
        log_refs_as_git_would(repo.get());
        const std::string reflog = "branch: Created from " + oid_hex(&base_id);
        if (library_write([&] {
                return git_reference_create(out(made), repo.get(), ("refs/heads/" + branch).c_str(), &base_id, 0,
                                            reflog.c_str());
            }) != 0) {
            git_error_clear();
            return false;
        }
    }
    auto take_branch_back = [&] {
        Repository repo = open_repo(path);
        Reference made;
        if (git_reference_lookup(out(made), repo.get(), ("refs/heads/" + branch).c_str()) == 0)
            library_write([&] { return git_reference_delete(made.get()); });
        git_error_clear();
    };
    // Beside a reference-transaction hook the branch the library made for the switch to read is
    // made anew by git's update of the ref, in a transaction of its own, once the index and the
    // work tree have moved and before HEAD does, as git's checkout makes it; a hook refusing it
    // leaves the switch there, HEAD where it was and the stash kept, as git's command stops.
    // Beside a post-index-change hook it is taken back before that hook runs, which under git's
    // checkout sees no such branch yet.
    std::optional<BranchMaking> making;
    if (hook_stands(path, {}, {"reference-transaction", "post-index-change"})) {
        making.emplace();
        making->unmake = take_branch_back;
        making->make = [&] {
            take_branch_back();
            const std::string id = oid_hex(&base_id);
            const GitOutput made = run_git(
                path, {"update-ref", "-m", "branch: Created from " + id, "refs/heads/" + branch, id, ""});
            if (made.exit_code != 0)
                throw AppError::git(made.stderr.empty() ? "cannot make the branch " + branch : made.stderr);
        };
    }
    try {
        if (std::optional<std::string> refused =
                switch_keeping_edits(path, branch, false, making ? &*making : nullptr)) {
            take_branch_back();
            throw AppError::other(stash_branch_failure(*refused));
        }
        if (making && making->left_to_git) {
            take_branch_back();
            return false;
        }
    } catch (const AppError& e) {
        if (e.kind() == ErrorKind::Other) throw;
        // A post-checkout hook failing fails the switch made: git's command then leaves the
        // branch checked out and the stash unapplied. Either fails in what git's would say.
        if (!head_names_branch(path, branch)) take_branch_back();
        throw AppError::other(stash_branch_failure(e.kind() == ErrorKind::Git ? e.payload() : e.text()));
    }
    // From here the branch is checked out, as git leaves it when its apply then fails.
    try {
        // git's status runs once its apply's merge was tried, whatever came of it.
        bool conflicted = false, refused_before_merge = false;
        try {
            const WriterApply applied = apply_through_writer(path, index, true, &refused_before_merge);
            if (applied == WriterApply::not_reached) {
                // git's own apply, its status its own too.
                const bool quiet = !status_as_apply_ends;
                status_as_apply_ends = {};
                conflicted = apply_through_git(path, index, true, quiet);
            } else {
                conflicted = applied == WriterApply::conflicted;
            }
        } catch (const AppError& e) {
            // Beside the hook git's status runs once its apply tried its merge: staged changes that
            // do not fit (a hostile stash's) refuse it before that.
            if (e.kind() == ErrorKind::Git && status_as_apply_ends && !refused_before_merge) status_as_apply_ends();
            throw;
        }
        if (status_as_apply_ends) status_as_apply_ends();
        if (conflicted)
            throw AppError::other(stash_branch_failure("the stash was applied with conflicts, so it was kept in the stash list"));
    } catch (const AppError& e) {
        if (e.kind() == ErrorKind::Other) throw;
        throw AppError::other(stash_branch_failure(e.text()));
    }
    drop_stash(path, index);
    return true;
}

}  // namespace

void stash_to_branch(const std::string& path, std::uint32_t index, const std::string& branch) {
    if (utf8::trim_white_space(branch).empty()) throw AppError::invalid("branch name is empty");
    // git reads an argument with a leading dash as one of its options, not as the branch name.
    if (starts_with_dash(branch)) throw AppError::invalid("branch names starting with - are not allowed");
    if (branch_through_writer(path, index, branch)) return;

    process::Command cmd;
    cmd.program = "git";
    cmd.args = {"stash", "branch", branch, fmt::format("stash@{{{}}}", index)};
    refuse_waiting_run(path, cmd.args);
    cmd.env = process::english_messages_env();
    cmd.env.insert({{"GIT_TERMINAL_PROMPT", "0"}, {"GCM_INTERACTIVE", "Never"}});
    std::optional<IndexLock> held = IndexLock::of_repository_if_any(path);
    if (held) cmd.env["GIT_INDEX_FILE"] = held->index_file();
    // git's command checks the stash's base out and applies the stash there restoring its index.
    // Where the base is HEAD's commit the switch leaves the index as it is, and an apply git's
    // merge would take the folder of a path the base names twice away in is refused before the
    // branch is made (refusal_beside_a_base_naming_a_path_twice); a name git refuses is its own
    // to word.
    if (held && run_git(path, {"check-ref-format", "--branch", branch}).exit_code == 0 &&
        run_git(path, {"rev-parse", "-q", "--verify", "refs/heads/" + branch}).exit_code != 0) {
        const GitOutput commits = run_git(path, {"rev-parse", "HEAD", cmd.args.back() + "^1"});
        std::istringstream lines(commits.stdout);
        std::string head, base;
        if (commits.exit_code == 0 && lines >> head >> base && head == base)
            if (std::optional<std::string> refused =
                    refusal_beside_a_base_naming_a_path_twice(path, cmd.args.back(), true, held->index_file()))
                throw AppError::other(stash_branch_failure(*refused));
    }
    cmd.cwd = path;
    auto run = process::run(cmd);
    if (!run) throw AppError::io_errno(run.error().code);
    if (held) held->commit();
    if (!run->success()) throw AppError::other("stash branch failed: " + utf8::lossy(run->err));
}

}  // namespace qm::git
