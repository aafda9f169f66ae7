/*
 * Turns a repository folder and a relative path into a confine::Landing, a held folder descriptor
 * plus a leaf name, and does the file work through that descriptor. read_inside_repo lands through
 * landed_without_links and the two write functions through landing_for, which also makes missing
 * folders; removal lands by itself and makes none. Work-tree content is rewritten in place, while
 * Git-folder files and user files go to a temporary sibling that is renamed over the target. A
 * UserFile carries its landing from regular_file_inside_repo to read_user_file and
 * replace_user_file, so both act in the folder found then.
 */
#include "git/repo_write/repo_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/confine.hpp"
#include "core/platform/files.hpp"
#include "core/platform/termination.hpp"
#include "core/platform/uuid.hpp"
#include "core/platform/utf8.hpp"
#include "git/history_samples.hpp"

namespace qm::git {
namespace fs = std::filesystem;

namespace {

// `rel` as the gate reads it, refused with the words callers know: the repository must be a
// folder, the path relative and staying in it.
std::string checked_rel(const std::string& repo, std::string_view rel) {
    // stat follows links, so the repository folder may itself be reached through one; only the
    // parts below it are held to the no-link rule.
    struct stat st {};
    if (::stat(repo.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) throw AppError::repo_not_found(repo);
    if (rel.empty() || rel.front() == '/') throw AppError::invalid(fmt::format("not a path inside the repository: {}", rel));
    auto normalised = confine::normalize_relative(rel, {.trim = false, .backslash_separates = false});
    if (!normalised && normalised.error() == confine::RelRefusal::Escapes)
        throw AppError::invalid(fmt::format("the path must stay inside the repository: {}", rel));
    if (!normalised) throw AppError::invalid(fmt::format("not a path inside the repository: {}", rel));
    return std::move(*normalised);
}

[[noreturn]] void through_link(std::string_view rel) {
    throw AppError::invalid(fmt::format("{} is a symbolic link, so nothing is written through it", rel));
}

// Where `rel` lands below `repo`, no link followed on the way or at the target itself.
confine::Landing landed_without_links(const std::string& repo, std::string_view rel) {
    const std::string normalised = checked_rel(repo, rel);
    auto landed = confine::land_beneath(repo, normalised, {.follow_links = false});
    if (!landed) throw AppError::io_errno(landed.error());
    // The first test covers the folders on the way, the second the last name itself.
    if (!landed->link_on_way.empty() || landed->kind == confine::TargetKind::Link) through_link(rel);
    return std::move(*landed);
}

}  // namespace

std::optional<std::string> read_inside_repo(const std::string& repo, std::string_view rel) {
    // Read through the folder the gate held: a folder swapped for a link after the walk is never
    // followed to what it names.
    const confine::Landing landed = landed_without_links(repo, rel);
    auto opened = confine::open_judged_file(landed);
    if (!opened) {
        if (opened.error() == ENOENT) return std::nullopt;
        // The landing has already turned away the links it saw, so this covers one met only at the
        // open, with the same words.
        if (opened.error() == ELOOP) through_link(rel);
        if (opened.error() == files::kNotRegularFile || opened.error() == EISDIR)
            throw AppError::invalid(fmt::format("{} is not a regular file", rel));
        throw AppError::io_errno(opened.error());
    }
    auto text = files::read_to_end(opened->get());
    if (!text) throw AppError::io_errno(text.error());
    if (!utf8::is_valid(*text)) throw AppError::io("stream did not contain valid UTF-8");
    return std::move(*text);
}

namespace {

// Turns the gate's refusal into the caller's error. The code counts only for Unreachable, where
// files::kNotRegularFile has to be picked out before the rest is passed on as an errno. The
// {Escapes, ELOOP} that callers here build by hand reaches the default case, which ignores the
// code.
[[noreturn]] void refused(const confine::Refused& why, std::string_view rel) {
    switch (why.why) {
    case confine::Refusal::GitFolder:
        throw AppError::invalid(fmt::format("{} is inside the Git folder, so nothing is written there", rel));
    case confine::Refusal::Unreachable:
        if (why.code == files::kNotRegularFile) throw AppError::invalid(fmt::format("{} is not a regular file", rel));
        throw AppError::io_errno(why.code);
    default:
        throw AppError::invalid(fmt::format("{} is a symbolic link, so nothing is written through it", rel));
    }
}

// Where `rel` lands below `repo`, every folder opened without following a link, its missing
// folders made under the held one.
confine::Landing landing_for(const std::string& repo, std::string_view rel, bool in_git_folder) {
    (void)checked_rel(repo, rel);  // the folder and the text, with their own words
    auto landed = in_git_folder
                      ? confine::land_to_write_in_git_folder(repo, rel, {.trim = false, .backslash_separates = false}, {.follow_links = false})
                      : confine::land_to_write(repo, rel, {.trim = false, .backslash_separates = false}, {.follow_links = false});
    if (!landed) refused(landed.error(), rel);
    // With links not followed, a link at the target comes back as a successful landing of kind
    // Link, so it has to be refused by hand.
    if (landed->kind == confine::TargetKind::Link) refused({confine::Refusal::Escapes, ELOOP}, rel);
    // Folders are made only after the refusals above, so a refused path leaves no new folders
    // behind.
    if (auto made = confine::make_parent_folders(*landed, 0755); !made) throw AppError::io_errno(made.error());
    return std::move(*landed);
}

}  // namespace

void write_inside_repo(const std::string& repo, std::string_view rel, std::string_view content) {
    const confine::Landing landed = landing_for(repo, rel, false);
    auto opened = confine::open_to_rewrite(landed, 0644);
    // The open judges the file itself and can still refuse what the landing let through, hence the
    // same reporter.
    if (!opened) refused(opened.error(), rel);
    if (auto written = confine::rewrite_open_file(opened->get(), content); !written)
        throw AppError::io_errno(written.error());
    // Some file systems report a failed write only at close, so its result counts as part of the
    // write.
    if (opened->close() != 0) throw AppError::io_errno(errno);
}

void write_in_git_folder(const std::string& base, std::string_view rel, std::string_view content,
                         std::optional<mode_t> mode) {
    const confine::Landing landed = landing_for(base, rel, true);
    const int dir = landed.parent.get();
    // An explicit mode wins, then the bits of the file being replaced, then 0644. A hook with
    // st_mode 0100755 gives 0100755 & 07777 = 0755, so it stays executable when no mode is passed.
    mode_t bits = 0644;
    struct stat st {};
    if (::fstatat(dir, landed.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) bits = st.st_mode & 07777;
    if (mode) bits = *mode;
    // The sibling shares the target's folder so that the rename stays within one file system, and
    // the fresh UUID keeps two writers of the same file apart.
    const std::string temporary = fmt::format(".{}.{}.tmp", landed.leaf, uuid::new_v4_simple());
    termination::HeldLockFile listed;
    if (auto written = confine::write_listed_file_at(listed, dir, temporary, content, bits); !written)
        throw AppError::io_errno(written.error());
    if (auto put = confine::put_listed_in_place(listed, dir, temporary, dir, landed.leaf); !put)
        throw AppError::io_errno(put.error());
}

std::optional<UserFile> regular_file_inside_repo(const std::string& repo, std::string_view rel) {
    struct stat st {};
    // checked_rel would throw here, and this lookup answers with nothing instead.
    if (rel.empty() || ::stat(repo.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    auto landed = confine::land_to_write(repo, rel, {.trim = false, .backslash_separates = false}, {.follow_links = false});
    if (!landed || landed->kind != confine::TargetKind::File) return std::nullopt;
    // The path has to be built before the next line moves the landing away.
    fs::path path = fs::path(repo) / landed->resolved;
    // Copies of a UserFile share one landing, so the folder stays held until the last copy is
    // gone.
    return UserFile{std::move(path), std::make_shared<confine::Landing>(std::move(*landed))};
}

std::optional<std::string> read_user_file(const UserFile& file) {
    auto opened = confine::open_landed_file(*file.landing);
    if (!opened) return std::nullopt;
    auto text = files::read_to_end(opened->get());
    if (!text || !utf8::is_valid(*text)) return std::nullopt;
    return std::move(*text);
}

void replace_user_file(const UserFile& file, const std::function<void(int fd)>& write) {
    const confine::Landing& landed = *file.landing;
    const int dir = landed.parent.get();
    struct stat st {};
    // The file may have changed since it was found, so it is looked at again; these same bits are
    // put on the replacement below.
    if (::fstatat(dir, landed.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) throw AppError::io_errno(errno);
    if (!S_ISREG(st.st_mode)) throw AppError::io_errno(files::kNotRegularFile);
    // A rename would replace a file even where its own bits (or its mount) forbid writing it.
    if (::faccessat(dir, landed.leaf.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) throw AppError::io_errno(errno);
    const std::string temporary = fmt::format(".{}.{}.tmp", landed.leaf, uuid::new_v4_simple());
    // Listed for the ending on a signal until it is in place.
    termination::HeldLockFile listed;
    // The sibling is private (0600) while it is being filled and gets the target's bits only once
    // the content is complete.
    auto made = termination::HeldLockFile::make(listed, dir, temporary, O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (!made) throw AppError::io_errno(made.error());
    files::UniqueFd fd = std::move(*made);
    try {
        write(fd.get());
        // fchmod ignores the umask: a 0664 file stays 0664 even under umask 022, where creating it
        // with that mode would give 0644. It follows the write because writing can clear the
        // set-user-ID and set-group-ID bits.
        if (::fchmod(fd.get(), st.st_mode & 07777) != 0) throw AppError::io_errno(errno);
        // Closed before the rename, so that a late write error still leaves the user's file
        // untouched.
        if (fd.close() != 0) throw AppError::io_errno(errno);
    } catch (...) {
        // Reached for whatever the callback throws as well as for the two errors above; the
        // sibling goes and the same exception travels on.
        listed.release([&] { ::unlinkat(dir, temporary.c_str(), 0); });
        throw;
    }
    if (auto put = confine::put_listed_in_place(listed, dir, temporary, dir, landed.leaf); !put)
        throw AppError::io_errno(put.error());
}

void remove_in_git_folder(const std::string& base, std::string_view rel) {
    (void)checked_rel(base, rel);  // the folder and the text, with their own words
    // The gate's one walk judges the path, and the removal goes through the folder it held.
    auto landed = confine::land_to_write_in_git_folder(base, rel, {.trim = false, .backslash_separates = false}, {.follow_links = false});
    if (!landed) refused(landed.error(), rel);
    if (landed->kind == confine::TargetKind::Link) refused({confine::Refusal::Escapes, ELOOP}, rel);
    // A missing folder on the way means there is no file to remove.
    if (!landed->parent_exists) return;
    // Without AT_REMOVEDIR this takes files only, so a folder of that name ends in an error rather
    // than being removed.
    if (::unlinkat(landed->parent.get(), landed->leaf.c_str(), 0) != 0 && errno != ENOENT)
        throw AppError::io_errno(errno);
}

void refuse_unbare_hook_name(std::string_view name) {
    // The test for ".." looks anywhere in the name, so "a..b" is refused as well.
    if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos ||
        name.find("..") != std::string_view::npos)
        throw AppError::invalid("hook name must be bare (e.g. pre-commit)");
}

HookPlace hook_place(const std::string& repo, std::string_view name) {
    struct stat st {};
    const fs::path dot_git = fs::path(repo) / ".git";
    // lstat keeps a link named ".git" from passing for the file it may point to. A folder, a link
    // or nothing at all falls through to the last return.
    if (::lstat(dot_git.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        // The base becomes the common folder itself, so the path below it has no ".git/" part:
        // "/r/.git/" is trimmed to "/r/.git" and paired with "hooks/pre-commit". The size test
        // keeps a lone "/" whole.
        std::string common = common_git_folder(repo);
        while (common.size() > 1 && common.back() == '/') common.pop_back();
        return {std::move(common), fmt::format("hooks/{}", name)};
    }
    // A ".git" that is a link stays on this way too, so that the writes refuse to follow it.
    return {repo, fmt::format(".git/hooks/{}", name)};
}

}  // namespace qm::git
