#include "git/locked_index.hpp"

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>

#include <git2/sys/repository.h>

#include "core/platform/utf8.hpp"
#include "git/filter_drivers.hpp"
#include "git/index_forms.hpp"
#include "git/runner.hpp"
#include "git/worktree_writer.hpp"

namespace qm::git {
namespace {

using FilterList = Handle<git_filter_list, &git_filter_list_free>;

// The blob id git would store for the bytes of the regular file `path`: through `git hash-object`
// under a filter driver (only git runs one), else through the library's own filters. None where it
// cannot tell.
std::optional<git_oid> stored_id(git_repository* repo, FilterFiles& filters, const std::string& path,
                                 const std::string& bytes) {
    git_oid id;
    if (filters.applies(path)) {
        RunOptions options;
        options.input = bytes;
        const GitOutput run = run_git(git_repository_workdir(repo), {"hash-object", "--stdin", "--path", path}, options);
        const std::string_view hex = utf8::trim_white_space(run.stdout);
        if (run.exit_code != 0 || !parse_oid_hex(hex, id)) return std::nullopt;
        return id;
    }
    FilterList filtered;
    if (git_filter_list_load(out(filtered), repo, nullptr, path.c_str(), GIT_FILTER_TO_ODB, GIT_FILTER_DEFAULT) != 0) {
        git_error_clear();
        return std::nullopt;
    }
    if (!filtered) {
        if (git_odb_hash(&id, bytes.data(), bytes.size(), GIT_OBJECT_BLOB) != 0) return std::nullopt;
        return id;
    }
    git_buf converted = GIT_BUF_INIT;
    const bool hashed = git_filter_list_apply_to_buffer(&converted, filtered.get(), bytes.data(), bytes.size()) == 0 &&
                        git_odb_hash(&id, converted.ptr, converted.size, GIT_OBJECT_BLOB) == 0;
    git_buf_dispose(&converted);
    if (!hashed) {
        git_error_clear();
        return std::nullopt;
    }
    return id;
}

bool config_bool(git_config* config, const char* name, bool fallback) {
    int value = 0;
    if (git_config_get_bool(&value, config, name) == 0) return value != 0;
    git_error_clear();
    return fallback;
}

}  // namespace

void smudge_racily_clean(git_repository* repo, git_index* index, const std::string& index_file, bool read_from_file) {
    // An index made anew was read from no file, whose time git takes for none.
    if (!read_from_file || git_repository_is_bare(repo) || !git_repository_workdir(repo)) return;
    struct stat own {};
    if (::stat(index_file.c_str(), &own) != 0) return;
    const auto index_second = static_cast<std::uint32_t>(own.st_mtim.tv_sec);
    std::optional<WorktreeWriter> writer;
    std::optional<FilterFiles> filters;
    bool trust_ctime = true, full_stat = true, file_mode = true, symlinks = true;
    for (std::size_t i = 0, n = git_index_entrycount(index); i < n; ++i) {
        auto* e = const_cast<git_index_entry*>(git_index_get_byindex(index, i));
        // Seconds as the index stores them, in 32 bits without a sign; git compares no finer.
        if (!e || e->file_size == 0 || static_cast<std::uint32_t>(e->mtime.seconds) < index_second) continue;
        // A submodule's entry is never racily clean; one just recorded from its file, one only meant
        // to be added and one the sparse checkout leaves out keep their record as it is.
        if (e->mode == GIT_FILEMODE_COMMIT || (e->flags_extended & GIT_INDEX_ENTRY_UPTODATE) ||
            (e->flags_extended & (GIT_INDEX_ENTRY_INTENT_TO_ADD | GIT_INDEX_ENTRY_SKIP_WORKTREE)))
            continue;
        if (!writer) {
            writer.emplace(repo);
            filters.emplace(repo);
            git_config* raw = nullptr;
            if (git_repository_config_snapshot(&raw, repo) == 0) {
                Config config(raw);
                trust_ctime = config_bool(config.get(), "core.trustctime", true);
                file_mode = config_bool(config.get(), "core.filemode", true);
                symlinks = config_bool(config.get(), "core.symlinks", true);
                const char* check_stat = nullptr;
                if (git_config_get_string(&check_stat, config.get(), "core.checkstat") == 0)
                    full_stat = std::string_view(check_stat) != "minimal";
                git_error_clear();
            } else {
                git_error_clear();
            }
        }
        const std::string path = e->path;
        const WorktreeWriter::Found found = writer->look(path);
        // Without core.symlinks a link is checked out as a plain file holding its target, which
        // git compares as it compares any file's content.
        const bool link = e->mode == GIT_FILEMODE_LINK &&
                          !(!symlinks && found.kind == WorktreeWriter::Kind::File);
        if (found.kind != (link ? WorktreeWriter::Kind::Link : WorktreeWriter::Kind::File)) continue;
        // A file whose status already differs from its record is seen changed by every read:
        // only one that matches it is looked into.
        const struct stat& st = found.st;
        if (static_cast<std::uint32_t>(st.st_mtim.tv_sec) != static_cast<std::uint32_t>(e->mtime.seconds) ||
            static_cast<std::uint32_t>(st.st_size) != e->file_size ||
            (full_stat && trust_ctime &&
             static_cast<std::uint32_t>(st.st_ctim.tv_sec) != static_cast<std::uint32_t>(e->ctime.seconds)) ||
            (full_stat && (static_cast<std::uint32_t>(st.st_ino) != e->ino || st.st_uid != e->uid || st.st_gid != e->gid)) ||
            (e->mode != GIT_FILEMODE_LINK && file_mode &&
             ((st.st_mode & S_IXUSR) != 0) != (e->mode == GIT_FILEMODE_BLOB_EXECUTABLE)))
            continue;
        std::optional<git_oid> id;
        if (link) {
            if (std::optional<std::string> target = writer->read_link(path)) {
                git_oid hashed;
                if (git_odb_hash(&hashed, target->data(), target->size(), GIT_OBJECT_BLOB) == 0) id = hashed;
            }
        } else if (std::optional<std::string> bytes = writer->read_file(path)) {
            id = stored_id(repo, *filters, path, *bytes);
        }
        // What cannot be read is taken for changed: a size of 0 only makes every read look again.
        if (!id || git_oid_cmp(&*id, &e->id) != 0) e->file_size = 0;
    }
}

LockedIndex::LockedIndex(git_repository* repo, std::chrono::milliseconds wait)
    : repo_(repo), lock_(IndexLock::of_open_repository(repo, wait)) {
    struct stat st {};
    // Held now: no writer that takes the lock puts an index there in the meantime.
    had_index_ = ::lstat((std::string(git_repository_path(repo)) + "index").c_str(), &st) == 0;
    lock_.unfold_for_library();
    check(git_index_open(out(index_), lock_.index_file().c_str()));
    check(git_repository_set_index(repo, index_.get()));
    // As the library's own index of a repository does: file modes, links and letter case as the
    // repository's configuration says.
    check(git_index_set_caps(index_.get(), GIT_INDEX_CAPABILITY_FROM_OWNER));
}

namespace {

// The repository's own index once the held one goes, read as its form needs (git/index_forms.hpp).
void back_to_own_index(git_repository* repo) noexcept {
    git_repository_set_index(repo, nullptr);
    try {
        adopt_index_form(repo);
    } catch (...) {
        git_error_clear();
    }
}

// Whether the index file stands as `seen` recorded it: the same file, unchanged since.
bool same_index_file(const std::string& index_path, const struct stat& seen) {
    struct stat st {};
    return ::lstat(index_path.c_str(), &st) == 0 && st.st_dev == seen.st_dev && st.st_ino == seen.st_ino &&
           st.st_size == seen.st_size && st.st_mtim.tv_sec == seen.st_mtim.tv_sec &&
           st.st_mtim.tv_nsec == seen.st_mtim.tv_nsec && st.st_ctim.tv_sec == seen.st_ctim.tv_sec &&
           st.st_ctim.tv_nsec == seen.st_ctim.tv_nsec;
}

}  // namespace

// After a commit the handle already reads the index put in place: reading it back once more would
// find the same file, a whole pass over a large index for nothing. Another writer's index since
// then is read again.
LockedIndex::~LockedIndex() {
    if (committed_ && same_index_file(std::string(git_repository_path(repo_)) + "index", committed_file_)) return;
    back_to_own_index(repo_);
}

void LockedIndex::save() {
    smudge_racily_clean(repo_, index_.get(), lock_.index_file(), had_index_ || saved_);
    // The library makes index.lock.lock and renames it over the lock file, both by name.
    lock_.write_by_name([&] { check(git_index_write(index_.get())); });
    saved_ = true;
    saved_file_ok_ = ::lstat(lock_.index_file().c_str(), &saved_file_) == 0;
}

void LockedIndex::commit() {
    git_repository_set_index(repo_, nullptr);
    // The library's own write, where no git child wrote the lock file after it, is an index it
    // reads as it is: not passed over again to find that out.
    const bool library_wrote = saved_file_ok_ && same_index_file(lock_.index_file(), saved_file_);
    lock_.commit();
    const std::string index_path = std::string(git_repository_path(repo_)) + "index";
    if (library_wrote) note_library_written(index_path, saved_file_);
    // Recorded before it is read, so that a writer in between is read again when this goes.
    committed_ = ::lstat(index_path.c_str(), &committed_file_) == 0;
    back_to_own_index(repo_);
}

}  // namespace qm::git
