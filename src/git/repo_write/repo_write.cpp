#include "git/repo_write/repo_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "core/records/store.hpp"
#include "git/history_samples.hpp"

namespace qm::git {
namespace fs = std::filesystem;

fs::path inside_repo_path(const std::string& repo, std::string_view rel) {
    std::error_code ec;
    if (!fs::is_directory(repo, ec)) throw AppError::repo_not_found(repo);
    if (rel.empty() || rel.front() == '/') throw AppError::invalid(fmt::format("not a path inside the repository: {}", rel));
    fs::path path(repo);
    std::string_view rest = rel;
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") throw AppError::invalid(fmt::format("the path must stay inside the repository: {}", rel));
        path /= std::string(part);
        const fs::file_status st = fs::symlink_status(path, ec);
        if (ec && st.type() != fs::file_type::not_found) throw AppError::io_errno(ec.value());
        if (fs::is_symlink(st))
            throw AppError::invalid(fmt::format("{} is a symbolic link, so nothing is written through it", rel));
    }
    return path;
}

std::optional<std::string> read_inside_repo(const std::string& repo, std::string_view rel) {
    const fs::path path = inside_repo_path(repo, rel);
    std::optional<std::string> text = records::read_store_file(path);
    if (text && !utf8::is_valid(*text)) throw AppError::io("stream did not contain valid UTF-8");
    return text;
}

void write_inside_repo(const std::string& repo, std::string_view rel, std::string_view content,
                       std::optional<mode_t> mode) {
    const fs::path path = inside_repo_path(repo, rel);
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) throw AppError::io_errno(ec.value());
    // The folders were made just now: check again that none of them became a link meanwhile.
    (void)inside_repo_path(repo, rel);
    mode_t bits = 0644;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) bits = st.st_mode & 07777;
    if (mode) bits = *mode;
    records::atomic_replace(path, content, bits);
}

std::optional<fs::path> regular_file_inside_repo(const std::string& repo, std::string_view rel) {
    fs::path path(repo);
    struct stat st {};
    if (rel.empty() || ::stat(repo.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    std::string_view rest = rel;
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") return std::nullopt;
        path /= std::string(part);
        if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) return std::nullopt;
    return path;
}

void replace_user_file(const fs::path& file, const std::function<void(int fd)>& write) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) throw AppError::io_errno(errno);
    // A rename would replace a file even where its own bits (or its mount) forbid writing it.
    if (::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0) throw AppError::io_errno(errno);
    records::atomic_replace_with(file, write, st.st_mode & 07777, records::Flush::rename_only);
}

void remove_inside_repo(const std::string& repo, std::string_view rel) {
    const fs::path path = inside_repo_path(repo, rel);
    std::error_code ec;
    fs::remove(path, ec);
    if (ec) throw AppError::io_errno(ec.value());
}

void refuse_unbare_hook_name(std::string_view name) {
    if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos ||
        name.find("..") != std::string_view::npos)
        throw AppError::invalid("hook name must be bare (e.g. pre-commit)");
}

HookPlace hook_place(const std::string& repo, std::string_view name) {
    struct stat st {};
    const fs::path dot_git = fs::path(repo) / ".git";
    if (::lstat(dot_git.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        std::string common = common_git_folder(repo);
        while (common.size() > 1 && common.back() == '/') common.pop_back();
        return {std::move(common), fmt::format("hooks/{}", name)};
    }
    // A ".git" that is a link stays on this way too, so that the writes refuse to follow it.
    return {repo, fmt::format(".git/hooks/{}", name)};
}

}  // namespace qm::git
