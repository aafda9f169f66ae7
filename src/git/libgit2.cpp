#include "git/libgit2.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/confine.hpp"
#include "core/platform/log.hpp"
#include "core/platform/utf8.hpp"
#include "git/index_forms.hpp"
#include "git/library_open.h"
#include "git/plain_log.hpp"
#include "git/ref_files.hpp"
#include "git/replace_refs.hpp"
#include "git/runner.hpp"
#include "git/shared_objects.hpp"
#include "git/shared_repository.hpp"
#include "git/shallow.hpp"

namespace qm::git {

namespace {
// The library's pack windows: each this large, at most this much mapped at once.
constexpr std::size_t kPackWindow = std::size_t{8} << 20;
constexpr std::size_t kPackWindowsMapped = std::size_t{32} << 20;
// The most the library's object cache keeps, over all repositories.
constexpr std::size_t kObjectCacheLimit = std::size_t{32} << 20;
}  // namespace

void ensure_libgit2() {
    static std::once_flag once;
    std::call_once(once, [] {
        git_libgit2_init();
        // Every setting of the library is made here, once, before any handle exists.
        // Objects read from a pack are covered by the pack's checksum, and hashing each object
        // again on every read costs a good part of every history walk without finding anything
        // the checksum did not.
        git_libgit2_opts(GIT_OPT_ENABLE_STRICT_HASH_VERIFICATION, 0);
        // The cache keeps trees only up to 4 KiB by default, which leaves out the tree of any
        // folder of more than about a hundred entries: walks would parse those again on every
        // visit.
        git_libgit2_opts(GIT_OPT_SET_CACHE_OBJECT_LIMIT, GIT_OBJECT_TREE, kTreeCacheLimit);
        // The library maps a pack in windows of up to 1 GiB, and keeps up to 8 GiB of them
        // mapped: a walk that reads commits spread over a large pack leaves most of the pack's
        // pages in the process's memory beside the copy our own pack reader maps. Smaller
        // windows, and a bound on them, keep its share to what it reads now.
        git_libgit2_opts(GIT_OPT_SET_MWINDOW_SIZE, kPackWindow);
        // Its object cache holds up to 256 MiB by default, for the life of each repository
        // handle: a walk over a long history would keep every commit it looked up.
        git_libgit2_opts(GIT_OPT_SET_CACHE_MAX_SIZE, static_cast<ssize_t>(kObjectCacheLimit));
        git_libgit2_opts(GIT_OPT_SET_MWINDOW_MAPPED_LIMIT, kPackWindowsMapped);
        // Handles of one repository are used from several pool threads over a process's life;
        // a build without thread support would corrupt libgit2's caches.
        if ((git_libgit2_features() & GIT_FEATURE_THREADS) == 0)
            log::logger("quillmoor_lib::git").error("libgit2 was built without thread support");
    });
}

std::string last_error_message(int code) {
    const git_error* e = git_error_last();
    if (e && e->message && e->message[0] != '\0') return utf8::lossy(e->message);
    return fmt::format("libgit2 error {}", code);
}

void throw_git(int code) { throw AppError::git(last_error_message(code)); }

void throw_wrong_type(const git_object* object, git_object_t wanted) {
    if (!object) throw AppError::git(fmt::format("no object where a {} was expected", git_object_type2string(wanted)));
    throw AppError::git(fmt::format("object {} is a {}, not a {}", oid_hex(git_object_id(object)),
                                    git_object_type2string(git_object_type(object)), git_object_type2string(wanted)));
}

namespace {

bool owned_by_another_user(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && st.st_uid != ::geteuid();
}

// libgit2 1.5 refuses a repository that another user owns with GIT_EOWNER, but when the user has
// no safe.directory setting at all, the lookup of that missing setting answers GIT_ENOTFOUND
// instead. So a "not found" where a repository stands, owned by someone else, is that refusal.
bool foreign_repository_at(const std::string& path) {
    const std::filesystem::path dir(path);
    const std::filesystem::path dot_git = dir / ".git";
    std::error_code ec;
    if (confine::is_git_directory(dot_git) || std::filesystem::is_regular_file(dot_git, ec))
        return owned_by_another_user(dir) || owned_by_another_user(dot_git);
    return confine::is_git_directory(dir) && owned_by_another_user(dir);
}

// The Git folder of a repository at `path` as git finds it there: ".git" (a folder, or a file
// naming one), else `path` itself when it is a bare repository.
std::optional<std::filesystem::path> git_folder_at(const std::string& path) {
    confine::GitFolders found = confine::git_folders(path);
    if (found.git_dir.empty()) return std::nullopt;
    return std::move(found.git_dir);
}

// A repository in a format the library cannot read, said plainly instead of by the name of the
// setting it stopped at: another object format (SHA-256) or another store of references
// (reftable). Nothing for any other failure.
std::optional<std::string> unsupported_format(const std::string& path) {
    const std::optional<std::filesystem::path> folder = git_folder_at(path);
    if (!folder) return std::nullopt;
    Config config;
    const std::string file = (*folder / "config").string();
    if (git_config_open_ondisk(out(config), file.c_str()) != 0) {
        git_error_clear();
        return std::nullopt;
    }
    auto value = [&](const char* key) {
        git_buf buf = GIT_BUF_INIT;
        std::string text;
        if (git_config_get_string_buf(&buf, config.get(), key) == 0) text.assign(buf.ptr, buf.size);
        git_buf_dispose(&buf);
        git_error_clear();
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    const std::string objects = value("extensions.objectformat");
    if (!objects.empty() && objects != "sha1") {
        return objects == "sha256" ? std::string("SHA-256 repositories are not supported yet")
                                   : fmt::format("repositories of the object format {} are not supported", objects);
    }
    const std::string refs = value("extensions.refstorage");
    if (!refs.empty() && refs != "files") {
        return refs == "reftable" ? std::string("reftable repositories (references kept in the reftable format) are not supported yet")
                                  : fmt::format("repositories whose references are kept as {} are not supported", refs);
    }
    return std::nullopt;
}

}  // namespace

void follow_worktree_file(git_repository* repo, const std::string& path) {
    if (git_repository_is_worktree(repo) != 1 || git_repository_is_bare(repo) == 1) return;
    const std::filesystem::path top(path);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(top / ".git", ec)) return;
    const std::optional<std::filesystem::path> named = git_folder_at(path);
    const char* gitdir = git_repository_path(repo);
    if (!named || !gitdir) return;
    const std::filesystem::path named_real = std::filesystem::weakly_canonical(*named, ec);
    if (ec) return;
    const std::filesystem::path gitdir_real = std::filesystem::weakly_canonical(gitdir, ec);
    if (ec || named_real != gitdir_real) return;
    const char* workdir = git_repository_workdir(repo);
    const std::filesystem::path top_real = std::filesystem::weakly_canonical(top, ec);
    if (ec) return;
    if (workdir && std::filesystem::weakly_canonical(workdir, ec) == top_real && !ec) return;
    // The Git folder's own record of where the tree stands is left as it is: git mends it only
    // when asked to (`git worktree repair`).
    if (git_repository_set_workdir(repo, top_real.c_str(), 0) != 0) git_error_clear();
}

void follow_configured_rule_files(git_repository* repo) {
    Config config;
    if (git_repository_config_snapshot(out(config), repo) != 0) {
        git_error_clear();
        return;
    }
    // The library reads each of these by the path this gives (a leading "~/" made the home
    // folder's), and so opens the same one.
    for (const char* key : {"core.excludesFile", "core.attributesFile", "mailmap.file"}) {
        Buf named;
        if (git_config_get_path(named.get(), config.get(), key) == 0) qm_git_library_follow_rule_file(named.buf.ptr);
        else git_error_clear();
    }
}

namespace {

// The objects written through the handle get the modes git gives them where
// `core.sharedRepository` asks one. A value git dies of is left for the command that writes to
// refuse in git's words; the handle writes as the library does.
void share_objects_written(git_repository* repo, const std::string& path) {
    Config config;
    if (git_repository_config_snapshot(out(config), repo) != 0) {
        git_error_clear();
        return;
    }
    git_config_entry* entry = nullptr;
    if (git_config_get_entry(&entry, config.get(), "core.sharedrepository") != 0) {
        git_error_clear();
        return;
    }
    // A key alone has no value, which git reads as true.
    const std::optional<std::string> value =
        entry->value ? std::optional<std::string>(entry->value) : std::nullopt;
    git_config_entry_free(entry);
    try {
        if (const std::optional<int> sharing = sharing_of(path, value)) write_objects_shared(repo, *sharing);
    } catch (const AppError&) {
    }
}

}  // namespace

namespace {

// HEAD, the references HEAD names in turn and packed-refs, where any is a named pipe, a socket or
// a device: every git child run there opens each to read it and waits on a named pipe for ever,
// and the library reads one as an empty file (a branch of no commit, packed references gone).
// Each is judged by its metadata alone (links followed, as git follows them) and read only once
// it is a plain file, without waiting. A folder in any of these places blocks nobody and is left
// as it was read before (HEAD's branch a folder is an unborn branch to git).
std::optional<std::string> irregular_reference_file(const confine::GitFolders& found) {
    if (found.git_dir.empty()) return std::nullopt;
    auto refused = [](std::string_view name, const std::filesystem::path& file, const char* kind) {
        return fmt::format("{} is not a regular file but {}: {}. Reading it could wait for ever, so the repository is "
                           "not opened; remove it or put back the file Git wrote.",
                           name, kind, file.string());
    };
    struct stat st {};
    const std::filesystem::path packed = found.common_dir / "packed-refs";
    if (::stat(packed.c_str(), &st) == 0)
        if (const char* kind = special_file_kind(st.st_mode)) return refused("packed-refs", packed, kind);
    std::string name = "HEAD";
    std::filesystem::path file = found.git_dir / name;
    // As many symbolic references in a row as git follows.
    for (int depth = 0; depth < 6; ++depth) {
        if (::stat(file.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return std::nullopt;
        if (const char* kind = special_file_kind(st.st_mode)) return refused(name, file, kind);
        char bytes[512];
        const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return std::nullopt;
        // Swapped for something else since it was judged: said as that.
        const char* kind = ::fstat(fd, &st) == 0 ? special_file_kind(st.st_mode) : nullptr;
        const ssize_t n = kind || S_ISDIR(st.st_mode) ? 0 : ::read(fd, bytes, sizeof bytes);
        ::close(fd);
        if (kind) return refused(name, file, kind);
        std::string_view text(bytes, n > 0 ? static_cast<std::size_t>(n) : 0);
        if (!text.starts_with("ref: ")) return std::nullopt;
        text.remove_prefix(5);
        text = text.substr(0, text.find_first_of(" \t\r\n"));
        // HEAD naming one outside refs/ is no repository to git, which reads nothing past it; a
        // reference under refs/ may name one (HEAD -> refs/heads/alias -> FOO), read in the Git
        // folder as any other. The names of another work tree's are left as they were.
        if (depth == 0 ? !text.starts_with("refs/") : text.starts_with("main-worktree/") || text.starts_with("worktrees/"))
            return std::nullopt;
        if (!refname_is_valid(text)) return std::nullopt;
        name.assign(text);
        // The references of one work tree alone are kept in its own Git folder, as are names of
        // capitals, '_' and '-' alone outside refs/ (FOO, ORIG_HEAD).
        const bool own = text.starts_with("refs/worktree/") || text.starts_with("refs/bisect/") ||
                         text.starts_with("refs/rewritten/") ||
                         (!text.starts_with("refs/") &&
                          text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ_-") == std::string_view::npos);
        file = (own ? found.git_dir : found.common_dir) / name;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> irregular_reference_file(git_repository* repo, const std::string& path) {
    confine::GitFolders found;
    if (repo) {
        found.git_dir = git_repository_path(repo);
        found.common_dir = git_repository_commondir(repo);
    } else {
        found = confine::git_folders(path);
    }
    return irregular_reference_file(found);
}

std::optional<ConfigFile> open_config_file(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return ConfigFile{.missing = true};
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) return std::nullopt;
    ConfigFile file;
    if (git_config_open_ondisk(out(file.config), path.c_str()) != 0) {
        git_error_clear();
        return std::nullopt;
    }
    return file;
}

Repository open_repo(const std::string& path) {
    ensure_libgit2();
    Repository repo;
    int rc = git_repository_open_ext(out(repo), path.c_str(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr);
    if (rc == GIT_EOWNER || (rc == GIT_ENOTFOUND && foreign_repository_at(path))) {
        throw AppError::git(fmt::format(
            "Git refuses to open {0} because the folder belongs to another user. If you trust it, add it to Git's "
            "safe directories: git config --global --add safe.directory {0}",
            path));
    }
    // Before anything reads HEAD or a reference (the library opening the repository reads neither;
    // a git child asked why it failed would).
    if (std::optional<std::string> why = irregular_reference_file(rc == 0 ? repo.get() : nullptr, path))
        throw AppError::git(*why);
    if (rc < 0) {
        if (std::optional<std::string> why = unsupported_format(path)) throw AppError::git(*why);
    }
    if (rc == GIT_ENOTFOUND) throw AppError::repo_not_found(path);
    if (rc < 0) {
        // A repository git itself dies in as it starts (a setting it cannot read as it finds the
        // repository, core.bare of no boolean) is refused in git's words, not the library's
        // bare code: no command of git's, nor the program's, writes anything there.
        const GitOutput probe = run_git(path, {"rev-parse", "--git-dir"});
        const std::string said(utf8::trim_white_space(probe.stderr));
        if (probe.exit_code == 128 && said.starts_with("fatal: ")) throw AppError::git(said);
    }
    check(rc);
    follow_worktree_file(repo.get(), path);
    follow_configured_rule_files(repo.get());
    read_replacements_first(repo.get());
    share_objects_written(repo.get(), path);
    // An index git wrote without its hash or split in two is read as the plain index it stands
    // for. One that cannot be read so is left to the library, which says why when it is asked.
    try {
        adopt_index_form(repo.get());
    } catch (const AppError& e) {
        log::logger("quillmoor_lib::git").warn("the index of {} is read as it is: {}", path, e.what());
    }
    return repo;
}

namespace {

// Each byte's value as a hexadecimal digit, or -1.
constexpr std::array<signed char, 256> kHexDigits = [] {
    std::array<signed char, 256> table{};
    for (auto& v : table) v = -1;
    for (int c = '0'; c <= '9'; ++c) table[c] = static_cast<signed char>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c) table[c] = static_cast<signed char>(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c) table[c] = static_cast<signed char>(c - 'A' + 10);
    return table;
}();

}  // namespace

bool parse_oid_hex(std::string_view hex, git_oid& id) {
    if (hex.size() != GIT_OID_HEXSZ) return false;
    // Read whole before any branch: a packed-refs file is thousands of these.
    int bad = 0;
    for (size_t i = 0; i < GIT_OID_RAWSZ; ++i) {
        const int hi = kHexDigits[static_cast<unsigned char>(hex[2 * i])];
        const int lo = kHexDigits[static_cast<unsigned char>(hex[2 * i + 1])];
        bad |= hi | lo;
        id.id[i] = static_cast<unsigned char>(hi << 4 | lo);
    }
    return bad >= 0;
}

std::string oid_hex(const git_oid* oid) {
    char buf[GIT_OID_HEXSZ + 1];
    git_oid_tostr(buf, sizeof buf, oid);
    return std::string(buf);
}

std::string short_oid(std::string_view oid) { return std::string(oid.substr(0, 8)); }

std::optional<std::string> utf8_text(const char* bytes) {
    if (!bytes) return std::nullopt;
    std::string_view view(bytes);
    if (!utf8::is_valid(view)) return std::nullopt;
    return std::string(view);
}

std::string text_or_empty(const char* bytes) { return utf8_text(bytes).value_or(std::string()); }

std::string lossy_text(const char* bytes) { return bytes ? utf8::lossy(bytes) : std::string(); }

namespace {
ShownPerson shown(const TaggerText& person) { return {utf8_text(person.name.c_str()), utf8_text(person.email.c_str())}; }
const char* raw_header_of(const git_commit* commit) {
    const char* header = git_commit_raw_header(commit);
    return header ? header : "";
}
}  // namespace

ShownPerson commit_author_as_git_logs(const git_commit* commit) {
    return shown(commit_people_as_git_logs(raw_header_of(commit)).author);
}

ShownPerson commit_committer_as_git_logs(const git_commit* commit) {
    return shown(commit_people_as_git_logs(raw_header_of(commit)).committer);
}

ShownPerson commit_author_as_git_blames(const git_commit* commit) {
    return shown(commit_author_as_git_blames(raw_header_of(commit)));
}

CommitInfo commit_info(const git_commit* commit) {
    // git_commit_summary caches the summary in the commit object, hence the non-const pointer.
    auto* c = const_cast<git_commit*>(commit);
    CommitInfo info;
    info.oid = oid_hex(git_commit_id(c));
    info.short_oid = short_oid(info.oid);
    info.summary = text_or_empty(git_commit_summary(c));
    const ShownPerson author = commit_author_as_git_logs(c);
    info.author_name = author.name.value_or(std::string());
    info.author_email = author.email.value_or(std::string());
    info.timestamp = static_cast<std::int64_t>(git_commit_time(c));
    // Where a shallow clone's history is cut, the commit has no parents, as git shows it.
    const unsigned n = is_shallow_commit(c) ? 0 : git_commit_parentcount(c);
    info.parents.reserve(n);
    for (unsigned i = 0; i < n; ++i) {
        if (const git_oid* parent = git_commit_parent_id(c, i)) info.parents.push_back(oid_hex(parent));
    }
    return info;
}

}  // namespace qm::git
