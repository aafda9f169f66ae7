#include "features/repo/files/repo_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>

#include <fmt/format.h>

#include "core/platform/base64.hpp"
#include "core/platform/confine.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/handle.hpp"
#include "core/platform/files.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/utf8.hpp"

namespace qm::repo_files {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kBinaryReason = "binary content detected (null bytes found)";

struct ImageType {
    std::string_view extension;
    std::string_view mime;
};

constexpr ImageType kImageTypes[] = {
    {"png", "image/png"},   {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"},   {"gif", "image/gif"},
    {"webp", "image/webp"}, {"bmp", "image/bmp"},  {"ico", "image/x-icon"}, {"svg", "image/svg+xml"},
};

struct Hint {
    std::string_view extension;
    std::string_view hint;
};

constexpr Hint kHints[] = {
    {"c", "c"},           {"h", "c"},           {"cc", "cpp"},           {"hh", "cpp"},
    {"cpp", "cpp"},       {"cxx", "cpp"},       {"hpp", "cpp"},          {"ts", "typescript"},
    {"tsx", "typescript"}, {"js", "javascript"}, {"jsx", "javascript"},  {"mjs", "javascript"},
    {"cjs", "javascript"}, {"rs", "rust"},       {"go", "go"},            {"py", "python"},
    {"rb", "ruby"},       {"kt", "kotlin"},     {"kts", "kotlin"},       {"cs", "csharp"},
    {"sh", "shell"},      {"bash", "shell"},    {"md", "markdown"},      {"markdown", "markdown"},
    {"php", "php"},       {"ps1", "powershell"}, {"yml", "yaml"},        {"yaml", "yaml"},
    {"xml", "xml"},       {"htm", "html"},      {"html", "html"},        {"vue", "html"},
    {"css", "css"},       {"scss", "scss"},     {"sass", "scss"},        {"sql", "sql"},
    {"lua", "lua"},       {"java", "java"},     {"json", "json"},        {"toml", "toml"},
    {"swift", "swift"},   {"dockerfile", "dockerfile"},
};

std::optional<std::string> real_path(const std::string& p, int& err) {
    char* resolved = ::realpath(p.c_str(), nullptr);
    if (!resolved) {
        err = errno;
        return std::nullopt;
    }
    std::string out(resolved);
    std::free(resolved);
    return out;
}

// The path below `root` (both canonical), component-wise: nothing when `path` is not `root`
// or inside it.
std::optional<std::string_view> below(std::string_view path, std::string_view root) {
    if (path == root) return std::string_view();
    if (root == "/") return path.starts_with('/') ? std::optional(path.substr(1)) : std::nullopt;
    if (path.size() > root.size() && path.starts_with(root) && path[root.size()] == '/')
        return path.substr(root.size() + 1);
    return std::nullopt;
}

// Whether a component is ".git"; in any letter case when asked (what a case-insensitive file
// system takes for the same folder).
bool has_git_component(std::string_view p, bool any_case = false) {
    std::size_t i = 0;
    while (i <= p.size()) {
        std::size_t slash = p.find('/', i);
        if (slash == std::string_view::npos) slash = p.size();
        const std::string_view part = p.substr(i, slash - i);
        if (part == ".git" || (any_case && utf8::ascii_iequals(part, ".git"))) return true;
        i = slash + 1;
    }
    return false;
}

// Only the top folder of a Git working tree is served: a folder with a ".git" entry (a folder,
// or the file of a linked work tree or submodule) that does not itself lie inside a ".git".
void require_working_tree(const std::string& root, const std::string& repo) {
    struct stat st {};
    if (has_git_component(root) || ::stat((root == "/" ? root + ".git" : root + "/.git").c_str(), &st) != 0)
        throw AppError::invalid(fmt::format("not a git working tree: {}", utf8::lossy(repo)));
}

std::string canonical_root(const std::string& repo) {
    int err = 0;
    auto root = real_path(repo, err);
    if (!root) throw AppError::other(fmt::format("cannot canonicalize repo path '{}': {}", utf8::lossy(repo), os_error_text(err)));
    return *root;
}

std::string canonical_root_for_listing(const std::string& repo) {
    int err = 0;
    auto root = real_path(repo, err);
    if (!root) throw AppError::other(fmt::format("cannot canonicalize repo path: {}", os_error_text(err)));
    return *root;
}

[[noreturn]] void escapes(const std::string& rel) {
    throw AppError::invalid(fmt::format("path '{}' escapes the repo root", utf8::lossy(rel)));
}

[[noreturn]] void inside_git(const std::string& rel) {
    throw AppError::invalid(fmt::format("path '{}' is inside the .git folder", utf8::lossy(rel)));
}

files::UniqueFd open_for_reading(const fs::path& p) {
    auto fd = files::open_regular_file(p);
    if (!fd) throw AppError::io_errno(fd.error());
    return std::move(*fd);
}

std::string read_whole(const fs::path& p) {
    auto bytes = files::read_file(p);
    if (!bytes) throw AppError::io_errno(bytes.error());
    return std::move(*bytes);
}

// The first `length` bytes, zero-filled where the file ends early or cannot be read.
std::string read_sample(const fs::path& p, std::size_t length) {
    files::UniqueFd fd = open_for_reading(p);
    std::string sample(length, '\0');
    std::size_t got = 0;
    while (got < length) {
        ssize_t n = ::read(fd.get(), sample.data() + got, length - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    return sample;
}

}  // namespace

fs::path resolve_repo_relative_path(const std::string& repo, const std::string& rel) {
    const std::string root = canonical_root(repo);
    require_working_tree(root, repo);

    auto norm = confine::normalize_relative(rel, {.trim = false, .allow_empty = true});
    if (!norm) escapes(rel);
    if (confine::names_git_folder(*norm)) inside_git(rel);
    // The path gate walks every link on the way: one may still lead out, or into Git's folder.
    auto landed = confine::land_beneath(root, *norm);
    if (!landed) throw AppError::other(fmt::format("path '{}' not found: {}", utf8::lossy(*norm), os_error_text(landed.error())));
    if (landed->escapes) escapes(rel);
    if (landed->git_folder) inside_git(rel);
    if (landed->kind == confine::TargetKind::Missing)
        throw AppError::other(fmt::format("path '{}' not found: {}", utf8::lossy(*norm), os_error_text(ENOENT)));
    return landed->resolved.empty() ? landed->root : landed->root / landed->resolved;
}

fs::path resolve_repo_write_path(const std::string& repo, const std::string& rel) {
    std::string norm = rel;
    std::replace(norm.begin(), norm.end(), '\\', '/');
    if (norm.starts_with('/')) escapes(rel);
    if (has_git_component(norm, true)) inside_git(rel);
    const auto slash = norm.rfind('/');
    const std::string name = slash == std::string::npos ? norm : norm.substr(slash + 1);
    if (name.empty() || name == ".")
        throw AppError::invalid(fmt::format("path '{}' names no file", utf8::lossy(rel)));
    for (std::size_t i = 0; i <= norm.size();) {
        std::size_t end = norm.find('/', i);
        if (end == std::string::npos) end = norm.size();
        if (std::string_view(norm).substr(i, end - i) == "..") escapes(rel);
        i = end + 1;
    }
    // The folder it goes into, through links, must stay in the working tree and out of ".git".
    const fs::path parent = resolve_repo_relative_path(repo, slash == std::string::npos ? "" : norm.substr(0, slash));
    const std::string root = canonical_root(repo);
    auto inner = below(parent.native(), root);
    if (!inner) escapes(rel);
    if (has_git_component(*inner, true)) inside_git(rel);
    const fs::path target = parent / name;
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        throw AppError::invalid(fmt::format("path '{}' is a symbolic link", utf8::lossy(rel)));
    return target;
}

std::string lowercase_extension(std::string_view name) {
    if (name == "..") return {};
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return utf8::to_lower(utf8::lossy(name.substr(dot + 1)));
}

std::string language_hint_for_path(std::string_view extension) {
    for (const auto& h : kHints)
        if (h.extension == extension) return std::string(h.hint);
    return "plaintext";
}

FileView view_file(const std::string& repo, const std::string& rel) {
    const fs::path path = resolve_repo_relative_path(repo, rel);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        throw AppError::invalid(fmt::format("not a regular file: {}", utf8::lossy(path.native())));
    if (::stat(path.c_str(), &st) != 0) throw AppError::io_errno(errno);
    const auto size = static_cast<std::uint64_t>(st.st_size);
    const std::string extension = lowercase_extension(path.filename().native());

    for (const auto& image : kImageTypes) {
        if (image.extension != extension) continue;
        if (size > kImageSizeLimit) return TooLargeView{rel, size};
        return ImageView{rel, size, std::string(image.mime), base64::encode(read_whole(path))};
    }
    if (size > kTextSizeLimit) return TooLargeView{rel, size};
    std::string sample = read_sample(path, static_cast<std::size_t>(std::min<std::uint64_t>(size, kBinarySample)));
    if (size != 0 && sample.find('\0') != std::string::npos) return BinaryView{rel, size, std::string(kBinaryReason)};
    return TextView{rel, size, language_hint_for_path(extension), utf8::lossy(read_whole(path)), false};
}

DirListing browse_dir(const std::string& repo, const std::string& rel) {
    std::string folder;
    if (rel.empty() || rel == ".") {
        folder = canonical_root_for_listing(repo);
        require_working_tree(folder, repo);
    } else {
        folder = resolve_repo_relative_path(repo, rel).native();
    }
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw AppError::invalid(fmt::format("not a directory: {}", utf8::lossy(folder)));
    const std::string root = canonical_root_for_listing(repo);

    platform::Dir dir(::opendir(folder.c_str()));
    if (!dir) throw AppError::io_errno(errno);
    std::string prefix = folder;
    if (prefix.back() != '/') prefix += '/';

    struct Listed {
        std::string key;
        DirEntry entry;
    };
    std::vector<Listed> listed;
    for (;;) {
        errno = 0;
        dirent* d = ::readdir(dir.get());
        if (!d) {
            if (errno != 0) throw AppError::io_errno(errno);
            break;
        }
        std::string_view raw = d->d_name;
        if (raw == "." || raw == "..") continue;
        const std::string full = prefix + std::string(raw);
        struct stat own {};
        bool have_own = false;
        unsigned char type = d->d_type;
        if (type == DT_UNKNOWN) {
            if (::lstat(full.c_str(), &own) != 0) throw AppError::io_errno(errno);
            have_own = true;
            type = S_ISLNK(own.st_mode) ? DT_LNK : S_ISDIR(own.st_mode) ? DT_DIR : DT_REG;
        }
        if (type == DT_LNK) continue;
        if (raw == ".git") continue;
        if (!have_own && ::lstat(full.c_str(), &own) != 0) throw AppError::io_errno(errno);

        DirEntry e;
        e.name = utf8::lossy(raw);
        if (auto inner = below(full, root)) {
            e.rel_path = utf8::lossy(*inner);
            std::replace(e.rel_path.begin(), e.rel_path.end(), '\\', '/');
        }
        e.is_dir = S_ISDIR(own.st_mode);
        e.size = e.is_dir ? 0 : static_cast<std::uint64_t>(own.st_size);
        e.modified = own.st_mtim.tv_sec > 0 ? static_cast<std::int64_t>(own.st_mtim.tv_sec) : 0;
        listed.push_back({utf8::to_lower(e.name), std::move(e)});
    }
    std::stable_sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
        if (a.entry.is_dir != b.entry.is_dir) return a.entry.is_dir;
        return a.key < b.key;
    });
    DirListing out;
    out.rel_path = rel.empty() ? "." : rel;
    for (auto& l : listed) out.entries.push_back(std::move(l.entry));
    return out;
}

}  // namespace qm::repo_files
