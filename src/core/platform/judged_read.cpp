/*
 * Opens, reads or lists what a relative path names under a root, and reports failures as errno
 * values. The text is normalised first, then walked by land_beneath, and the landing is judged
 * before anything is opened from it. Reading builds on opening, while listing repeats the same
 * checks because it ends in a folder instead of a file.
 */
#include "core/platform/judged_read.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/platform/handle.hpp"

namespace qm::confine {

std::expected<files::UniqueFd, int> open_judged_beneath(const std::filesystem::path& root, std::string_view rel,
                                                        NormalizeRules rules, bool git_folder_too) {
    auto normalised = normalize_relative(rel, rules);
    // Refused empty text would name the root, a folder, hence EISDIR; other refusals of the text
    // count as leading outside.
    if (!normalised) return std::unexpected(normalised.error() == RelRefusal::Empty ? EISDIR : EXDEV);
    auto landed = land_beneath(root, *normalised);
    if (!landed) return std::unexpected(landed.error());
    // Tested before Git's folder, so a landing that is both reports EXDEV.
    if (landed->escapes) return std::unexpected(EXDEV);
    if (landed->git_folder && !git_folder_too) return std::unexpected(EACCES);
    return open_judged_file(*landed);
}

std::expected<std::string, int> read_judged_beneath(const std::filesystem::path& root, std::string_view rel,
                                                    std::uint64_t limit, NormalizeRules rules, bool git_folder_too) {
    auto opened = open_judged_beneath(root, rel, rules, git_folder_too);
    if (!opened) return std::unexpected(opened.error());
    // opened keeps the descriptor alive until the read has returned.
    return files::read_open_file(opened->get(), limit);
}

std::expected<std::vector<JudgedEntry>, int> list_judged_beneath(const std::filesystem::path& root,
                                                                 std::string_view rel, NormalizeRules rules,
                                                                 bool git_folder_too) {
    auto normalised = normalize_relative(rel, rules);
    if (!normalised) return std::unexpected(normalised.error() == RelRefusal::Empty ? ENOTDIR : EXDEV);
    auto landed = land_beneath(root, *normalised);
    if (!landed) return std::unexpected(landed.error());
    if (landed->escapes) return std::unexpected(EXDEV);
    if (landed->git_folder && !git_folder_too) return std::unexpected(EACCES);
    auto opened = open_judged_folder(*landed);
    if (!opened) return std::unexpected(opened.error());
    // The listing takes a descriptor of its own, opened for reading from the one the walk held.
    const int listing = ::openat(opened->get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return std::unexpected(errno);
    // On success the stream takes over the descriptor, so it must not be closed separately; on
    // failure it is still ours to close.
    platform::Dir dir(::fdopendir(listing));
    if (!dir) {
        // Saved first because close may overwrite errno.
        const int code = errno;
        ::close(listing);
        return std::unexpected(code);
    }
    std::vector<JudgedEntry> out;
    for (;;) {
        // readdir returns null both at the end and on an error, and only errno tells them apart.
        // An error midway discards the entries gathered so far.
        errno = 0;
        dirent* d = ::readdir(dir.get());
        if (!d) {
            if (errno != 0) return std::unexpected(errno);
            break;
        }
        // This views the stream's own buffer, which the next readdir may overwrite, so the entry
        // stored below gets a copy.
        const std::string_view name = d->d_name;
        if (name == "." || name == "..") continue;
        TargetKind kind = TargetKind::Other;
        unsigned char type = d->d_type;
        // Some file systems leave the type unset. The lookup then goes through the open folder and
        // does not follow links, so a link is still listed as a link.
        if (type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(::dirfd(dir.get()), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone
            type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_UNKNOWN;
        }
        if (type == DT_REG) kind = TargetKind::File;
        else if (type == DT_DIR) kind = TargetKind::Directory;
        else if (type == DT_LNK) kind = TargetKind::Link;
        out.push_back({std::string(name), kind});
    }
    return out;
}

}  // namespace qm::confine
