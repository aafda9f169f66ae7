#include "git/conflicts.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <expected>
#include <filesystem>
#include <optional>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/confine.hpp"
#include "git/blob_text.hpp"
#include "git/diff.hpp"
#include "git/libgit2.hpp"
#include "git/locked_index.hpp"
#include "git/staging.hpp"
#include "git/worktree_path.hpp"
#include "git/worktree_writer.hpp"
#include "core/platform/files.hpp"
#include "core/platform/utf8.hpp"

namespace qm::git {
namespace {
namespace fs = std::filesystem;

using ConflictIterator = Handle<git_index_conflict_iterator, &git_index_conflict_iterator_free>;

// ---- operation markers ----------------------------------------------------------------------

bool marker_exists(const fs::path& git_dir, const char* name) {
    struct stat st {};
    return ::stat((git_dir / name).c_str(), &st) == 0;
}

bool marker_is_dir(const fs::path& git_dir, const char* name) {
    struct stat st {};
    return ::stat((git_dir / name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A rebase keeps its state in "rebase-merge" or "rebase-apply" for as long as it runs. REBASE_HEAD
// alone proves nothing: git leaves it behind when a rebase whose last step had to be resolved
// finishes, and a finished rebase must not be offered for continuing.
bool rebase_in_progress(const fs::path& git_dir) {
    return marker_is_dir(git_dir, "rebase-merge") || marker_is_dir(git_dir, "rebase-apply");
}

MergeKind merge_kind_of(const fs::path& git_dir) {
    if (marker_exists(git_dir, "MERGE_HEAD")) return MergeKind::merge;
    if (rebase_in_progress(git_dir)) return MergeKind::rebase;
    if (marker_exists(git_dir, "CHERRY_PICK_HEAD")) return MergeKind::cherry_pick;
    if (marker_exists(git_dir, "REVERT_HEAD")) return MergeKind::revert;
    return MergeKind::unknown;
}

// ---- conflicts ------------------------------------------------------------------------------

struct Conflict {
    const git_index_entry* base = nullptr;
    const git_index_entry* ours = nullptr;
    const git_index_entry* theirs = nullptr;
};

// The path a conflict is known by: ours, else theirs, else base, whichever is UTF-8 first.
std::optional<std::string> conflict_path(const Conflict& c) {
    for (const git_index_entry* e : {c.ours, c.theirs, c.base}) {
        if (!e) continue;
        if (auto text = utf8_text(e->path)) return text;
    }
    return std::nullopt;
}

std::optional<std::string> stage_id(const git_index_entry* e) {
    if (!e) return std::nullopt;
    return oid_hex(&e->id);
}

ConflictIterator conflict_iterator(git_index* index) {
    ConflictIterator it;
    check(git_index_conflict_iterator_new(out(it), index));
    return it;
}

// The next conflict; nothing at the end. Throws AppError Git when the iterator fails.
std::optional<Conflict> next_conflict(git_index_conflict_iterator* it) {
    Conflict c;
    int rc = git_index_conflict_next(&c.base, &c.ours, &c.theirs, it);
    if (rc == GIT_ITEROVER) return std::nullopt;
    check(rc);
    return c;
}

// The first conflict known by `file`.
std::optional<Conflict> find_conflict(git_index* index, const std::string& file) {
    ConflictIterator it = conflict_iterator(index);
    while (auto c = next_conflict(it.get())) {
        if (conflict_path(*c) == file) return c;
    }
    return std::nullopt;
}

// ---- the caller's path ----------------------------------------------------------------------

// Refuses a path that could reach outside the working tree or into the Git folder by its text
// alone. No conflict path Git records can hold such a component, so nothing real is refused.
void check_file(const std::string& file) {
    if (file.empty()) throw AppError::invalid("the file path is empty");
    if (file.find('\0') != std::string::npos) throw AppError::invalid("the file path holds a NUL character");
    if (file.front() == '/')
        throw AppError::invalid(fmt::format("the file path must be relative to the working tree: {}", file));
    std::string_view rest = file;
    while (true) {
        size_t slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        if (part == "..")
            throw AppError::invalid(fmt::format("the file path must stay inside the working tree: {}", file));
        if (confine::is_git_folder_name(part))
            throw AppError::invalid(fmt::format("the file path must not lead into the Git folder: {}", file));
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
}

// The whole file the landing names, read through its held folder, or nothing when it cannot be
// read (missing, a folder, no permission) or is no regular file (a FIFO there would hold the read
// forever, a device would never end).
std::optional<std::string> read_whole_file(const confine::Landing& landed) {
    auto opened = confine::open_landed_file(landed);
    if (!opened) return std::nullopt;
    auto bytes = files::read_to_end(opened->get());
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

// Where the resolution is written: a path Git would not stage (a folder on the way is a link, it
// lies in the Git folder) is refused. The landing's held folder is what the write and the
// staging go through.
confine::Landing target_or_refuse(git_repository* repo, const std::string& file) {
    auto landed = land_to_stage(repo, file);
    if (!landed) throw AppError::invalid(fmt::format("cannot stage '{}': {}", file, landed.error()));
    // Written in place, a link would carry the text to wherever it leads.
    if (landed->kind == confine::TargetKind::Link)
        throw AppError::invalid(fmt::format("the file path is a symbolic link, so nothing is written through it: {}", file));
    return std::move(*landed);
}

// Writes the bytes as the file's whole content, in place through the held folder: missing
// folders above it are made there, an existing file keeps its permissions (and its hard links),
// a new one gets the default ones. The bytes are written as given. A link, a FIFO or anything
// else that is not a regular file is refused without waiting, and so is a file that is also one
// of the Git folder's (a hard link to its configuration): rewriting it would change what Git runs.
void write_whole_file(confine::Landing& target, const std::string& file, std::string_view bytes) {
    if (auto made = confine::make_parent_folders(target); !made) throw AppError::io_errno(made.error());
    auto opened = confine::open_to_rewrite(target, 0666);
    if (!opened) {
        if (opened.error().why == confine::Refusal::GitFolder)
            throw AppError::invalid(fmt::format("the file is also a file of the Git folder: {}", file));
        if (opened.error().code == files::kNotRegularFile)
            throw AppError::invalid(fmt::format("the file is not a regular file: {}", file));
        throw AppError::io_errno(opened.error().code);
    }
    if (auto written = confine::rewrite_open_file(opened->get(), bytes); !written)
        throw AppError::io_errno(written.error());
    if (opened->close() != 0) throw AppError::io_errno(errno);
}

// The bytes git's checkout writes for `text` stored at `file`, by the work tree's one writer as it
// converts every file it writes: line endings by the attributes and core.autocrlf / core.eol, an
// ident keyword expanded, a filter driver's smudge step, a working-tree-encoding. The text written
// as it is would leave the stored form on disk (LF where the file is CRLF, a large file's pointer
// where its content belongs, a text a smudge step changes), which git's checkout never writes.
std::string in_work_tree_form(git_repository* repo, const std::string& file, const std::string& text) {
    // Stored first: an ident keyword names the blob, and git's smudge step is handed it by its id.
    git_oid id;
    check(git_blob_create_from_buffer(&id, repo, text.data(), text.size()));
    return WorktreeWriter(repo).work_tree_bytes(file, id);
}

// The path's conflict entries give way to one staged entry made from the working file, read
// through the staging walk, which takes its mode from them where the working tree's mode is not
// believed (core.fileMode, core.symlinks off).
void stage_resolved(git_repository* repo, LockedIndex& index, const std::string& file) {
    const char* workdir = git_repository_workdir(repo);
    stage_worktree_file(repo, index, workdir ? workdir : "", file);
    index.write();
}

}  // namespace

BlobText blob_text_by_oid(git_repository* repo, std::string_view oid) {
    git_oid id;
    std::string text(oid);
    check(git_oid_fromstr(&id, text.c_str()));
    Blob blob;
    check(git_blob_lookup(out(blob), repo, &id));
    const char* raw = static_cast<const char*>(git_blob_rawcontent(blob.get()));
    std::string_view bytes(raw ? raw : "", static_cast<size_t>(git_blob_rawsize(blob.get())));
    return {utf8::lossy(bytes), bytes.find('\0') != std::string_view::npos};
}

MergeState repo_merge_state(const std::string& path) {
    Repository repo = open_repo(path);
    const fs::path git_dir = git_repository_path(repo.get());
    MergeState state;
    state.merging = marker_exists(git_dir, "MERGE_HEAD");
    state.rebasing = rebase_in_progress(git_dir);
    state.cherry_picking = marker_exists(git_dir, "CHERRY_PICK_HEAD");
    state.reverting = marker_exists(git_dir, "REVERT_HEAD");
    state.bisecting = marker_exists(git_dir, "BISECT_LOG");

    Index index;
    if (git_repository_index(out(index), repo.get()) != 0) return state;
    ConflictIterator it;
    if (git_index_conflict_iterator_new(out(it), index.get()) != 0) return state;
    const git_index_entry *base, *ours, *theirs;
    while (true) {
        int rc = git_index_conflict_next(&base, &ours, &theirs, it.get());
        // The iterator does not move past an entry it failed on, so a failure ends the count.
        if (rc != 0) break;
        ++state.remaining_conflicts;
    }
    return state;
}

std::vector<ConflictFile> list_conflict_files(const std::string& path) {
    Repository repo = open_repo(path);
    const MergeKind kind = merge_kind_of(git_repository_path(repo.get()));
    Index index;
    check(git_repository_index(out(index), repo.get()));
    ConflictIterator it = conflict_iterator(index.get());
    std::vector<ConflictFile> files;
    while (auto c = next_conflict(it.get())) {
        auto name = conflict_path(*c);
        if (!name) continue;
        files.push_back(ConflictFile{*name, {stage_id(c->base), stage_id(c->ours), stage_id(c->theirs)}, kind});
    }
    return files;
}

ConflictVersions read_conflict_versions(const std::string& path, const std::string& file) {
    check_file(file);
    Repository repo = open_repo(path);
    Index index;
    check(git_repository_index(out(index), repo.get()));

    ConflictVersions versions;
    bool submodule = false;
    auto take = [&](const git_index_entry* entry, std::optional<std::string>& slot) {
        if (!entry) return;
        // A submodule's side is the commit it records, as git's diff shows it.
        if (entry->mode == GIT_FILEMODE_COMMIT) {
            submodule = true;
            slot = fmt::format("Subproject commit {}\n", oid_hex(&entry->id));
            return;
        }
        BlobText blob = blob_text_by_oid(repo.get(), oid_hex(&entry->id));
        versions.binary = versions.binary || blob.binary;
        slot = std::move(blob.text);
    };
    if (auto c = find_conflict(index.get(), file)) {
        take(c->base, versions.base);
        take(c->ours, versions.ours);
        take(c->theirs, versions.theirs);
    }

    if (submodule) {
        // The working side: the commit the submodule's own repository has checked out.
        if (std::optional<DiffSide> side = diff_side_in_workdir(path, file)) versions.working = std::move(side->text);
        return versions;
    }
    // A working file reached through a link out of the tree is not shown: it is not the tree's.
    if (auto target = land_file_in_worktree(repo.get(), file)) {
        if (auto bytes = read_whole_file(*target)) {
            versions.binary = versions.binary || bytes->find('\0') != std::string::npos;
            versions.working = utf8::lossy(*bytes);
        }
    }
    return versions;
}

void resolve_conflict_with_source(const std::string& path, const std::string& file, const std::string& source) {
    check_file(file);
    Repository repo = open_repo(path);
    LockedIndex index(repo.get());
    refuse_where_add_dies_starting(repo.get(), index, file);

    auto unavailable = [&] { return AppError::invalid(fmt::format("no '{}' version available for {}", source, file)); };
    git_oid chosen;
    {
        ConflictIterator it = conflict_iterator(index.get());
        std::optional<Conflict> found;
        while (auto c = next_conflict(it.get())) {
            if (conflict_path(*c) == file) {
                found = c;
                break;
            }
        }
        if (!found) throw unavailable();
        const git_index_entry* entry = nullptr;
        if (source == "ours") entry = found->ours;
        else if (source == "theirs") entry = found->theirs;
        else if (source == "base") entry = found->base;
        else throw AppError::invalid(fmt::format("unknown conflict source: {}", source));
        if (!entry) throw unavailable();
        // The entry lives in the index; keep its id before the index changes.
        git_oid_cpy(&chosen, &entry->id);
    }

    confine::Landing target = target_or_refuse(repo.get(), file);
    // As `git checkout --ours` (or `--theirs`) writes the side: converted for the work tree.
    write_whole_file(target, file, WorktreeWriter(repo.get()).work_tree_bytes(file, chosen));
    stage_resolved(repo.get(), index, file);
}

void resolve_conflict_with_content(const std::string& path, const std::string& file, const std::string& content) {
    check_file(file);
    Repository repo = open_repo(path);
    confine::Landing target = target_or_refuse(repo.get(), file);
    LockedIndex index(repo.get());
    // Nothing is written where git's add of the file would die as it starts.
    refuse_where_add_dies_starting(repo.get(), index, file);
    write_whole_file(target, file, in_work_tree_form(repo.get(), file, content));
    stage_resolved(repo.get(), index, file);
}

}  // namespace qm::git
