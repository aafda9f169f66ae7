/*
 * Confines a relative path to a repository's working tree and reads what it leads to. Viewing,
 * listing and reading all begin with land_in_repo, which throws on a refused path and otherwise
 * returns a Landing; the later opens go through that Landing and not through a joined path, so
 * they reach what was judged. The write path sends only the parent folder through this gate and
 * checks the last name itself. Failures are thrown as AppError, except that
 * read_repo_relative_file returns the error number of its open or read. No state is kept between
 * calls.
 */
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

// Matched by extension alone, before any content is read, so an svg comes back as an image and not
// as text.
constexpr ImageType kImageTypes[] = {
    {"png", "image/png"},   {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"},   {"gif", "image/gif"},
    {"webp", "image/webp"}, {"bmp", "image/bmp"},  {"ico", "image/x-icon"}, {"svg", "image/svg+xml"},
};

struct Hint {
    std::string_view extension;
    std::string_view hint;
};

// Keys must be lower case, because the lookup compares exactly and lowercase_extension delivers
// lower case: "Build.CPP" arrives here as "cpp".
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
    // With a null buffer realpath allocates the result itself, so no length limit has to be
    // guessed, but the buffer must be freed here. err is written only on failure.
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
    // An empty view means the root itself and must not be confused with nullopt, which means
    // outside.
    if (path == root) return std::string_view();
    // The general test below would look for a second slash after "/", so this root is handled
    // apart: "/a/b" gives "a/b".
    if (root == "/") return path.starts_with('/') ? std::optional(path.substr(1)) : std::nullopt;
    // The slash test keeps siblings out: with root "/w/repo", "/w/repo2/x" starts with the root
    // but has "2" where the slash must stand, while "/w/repo/x" gives "x".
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
        // Whole components are compared, so ".github" passes while "a/.git/b" matches on its
        // second part.
        if (part == ".git" || (any_case && utf8::ascii_iequals(part, ".git"))) return true;
        i = slash + 1;
    }
    return false;
}

// Only the top folder of a Git working tree is served: a folder with a ".git" entry (a folder,
// or the file of a linked work tree or submodule) that does not itself lie inside a ".git".
void require_working_tree(const std::string& root, const std::string& repo) {
    struct stat st {};
    // root must already be canonical, or the component test would miss a ".git" reached through a
    // link. Root "/" ends in a slash already, so only ".git" is appended to it.
    if (has_git_component(root) || ::stat((root == "/" ? root + ".git" : root + "/.git").c_str(), &st) != 0)
        throw AppError::invalid(fmt::format("not a git working tree: {}", utf8::lossy(repo)));
}

std::string canonical_root(const std::string& repo) {
    int err = 0;
    auto root = real_path(repo, err);
    if (!root) throw AppError::other(fmt::format("cannot canonicalize repo path '{}': {}", utf8::lossy(repo), os_error_text(err)));
    return *root;
}

// Resolves as canonical_root does; only the message differs, leaving out the path.
std::string canonical_root_for_listing(const std::string& repo) {
    int err = 0;
    auto root = real_path(repo, err);
    if (!root) throw AppError::other(fmt::format("cannot canonicalize repo path: {}", os_error_text(err)));
    return *root;
}

// Quotes rel as the caller gave it, whereas the not-found errors of land_in_repo quote the
// normalized form.
[[noreturn]] void escapes(const std::string& rel) {
    throw AppError::invalid(fmt::format("path '{}' escapes the repo root", utf8::lossy(rel)));
}

[[noreturn]] void inside_git(const std::string& rel) {
    throw AppError::invalid(fmt::format("path '{}' is inside the .git folder", utf8::lossy(rel)));
}

}  // namespace

namespace {

// Where `rel` lands in the working tree, judged by the path gate, with the errors
// resolve_repo_relative_path names. Readers read what the landing holds, never the joined name.
confine::Landing land_in_repo(const std::string& repo, const std::string& rel) {
    const std::string root = canonical_root(repo);
    require_working_tree(root, repo);

    // Blanks at either end are legal in file names, so nothing is trimmed, and an empty path is
    // let through because it stands for the root.
    auto norm = confine::normalize_relative(rel, {.trim = false, .allow_empty = true});
    if (!norm) escapes(rel);
    // Judged on the text before the walk, so a rel that names ".git" gets this error whether or
    // not such an entry exists.
    if (confine::names_git_folder(*norm)) inside_git(rel);
    // The path gate walks every link on the way: one may still lead out, or into Git's folder.
    auto landed = confine::land_beneath(root, *norm);
    if (!landed) throw AppError::other(fmt::format("path '{}' not found: {}", utf8::lossy(*norm), os_error_text(landed.error())));
    // Both flags are tested before the missing kind, so a path that leads out or into Git's folder
    // is reported as that and not as not found. Callers therefore get only landings with an
    // existing target and a valid folder handle.
    if (landed->escapes) escapes(rel);
    if (landed->git_folder) inside_git(rel);
    if (landed->kind == confine::TargetKind::Missing || !landed->target_dir.valid())
        throw AppError::other(fmt::format("path '{}' not found: {}", utf8::lossy(*norm), os_error_text(ENOENT)));
    return std::move(*landed);
}

fs::path landed_path(const confine::Landing& landed) {
    // Joining an empty path onto root would add a trailing slash, so the root is returned alone.
    return landed.resolved.empty() ? landed.root : landed.root / landed.resolved;
}

std::string read_all(int fd) {
    auto bytes = files::read_to_end(fd);
    if (!bytes) throw AppError::io_errno(bytes.error());
    return std::move(*bytes);
}

// The first `length` bytes, zero-filled where the file ends early or cannot be read.
std::string read_sample(int fd, std::size_t length) {
    std::string sample(length, '\0');
    std::size_t got = 0;
    while (got < length) {
        // pread leaves the file offset where it was, at the start, for the full read that
        // view_file makes next.
        ssize_t n = ::pread(fd, sample.data() + got, length - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        // End of file and real errors both stop here and leave the rest zero. If a file measured
        // at 100 bytes yields only 60, the last 40 sample bytes are zero and view_file calls it
        // binary.
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    return sample;
}

}  // namespace

fs::path resolve_repo_relative_path(const std::string& repo, const std::string& rel) {
    return landed_path(land_in_repo(repo, rel));
}

// A refused path is thrown by land_in_repo, while a failed open or read comes back as an error
// number, so a caller has to handle both.
std::expected<std::string, int> read_repo_relative_file(const std::string& repo, const std::string& rel) {
    const confine::Landing landed = land_in_repo(repo, rel);
    auto opened = confine::open_judged_file(landed);
    if (!opened) return std::unexpected(opened.error());
    return files::read_to_end(opened->get());
}

// The file need not exist yet, so it cannot pass the gate as a whole. The text of rel is checked
// first, then the resolved parent folder, then whatever stands at the final name.
fs::path resolve_repo_write_path(const std::string& repo, const std::string& rel) {
    std::string norm = rel;
    // Done first, so that the checks below see one separator: "a\..\b" becomes "a/../b" and is
    // refused as an escape.
    std::replace(norm.begin(), norm.end(), '\\', '/');
    if (norm.starts_with('/')) escapes(rel);
    if (has_git_component(norm, true)) inside_git(rel);
    const auto slash = norm.rfind('/');
    // "docs/a.txt" has its last slash at 4, which gives the name "a.txt" and the parent "docs";
    // without a slash the parent is empty, which means the root.
    const std::string name = slash == std::string::npos ? norm : norm.substr(slash + 1);
    if (name.empty() || name == ".")
        throw AppError::invalid(fmt::format("path '{}' names no file", utf8::lossy(rel)));
    for (std::size_t i = 0; i <= norm.size();) {
        std::size_t end = norm.find('/', i);
        if (end == std::string::npos) end = norm.size();
        // Only a whole component counts, so "a..b" is an ordinary name. The last component is
        // covered too, which is where a name of ".." is refused.
        if (std::string_view(norm).substr(i, end - i) == "..") escapes(rel);
        i = end + 1;
    }
    // The folder it goes into, through links, must stay in the working tree and out of ".git".
    const fs::path parent = resolve_repo_relative_path(repo, slash == std::string::npos ? "" : norm.substr(0, slash));
    const std::string root = canonical_root(repo);
    auto inner = below(parent.native(), root);
    if (!inner) escapes(rel);
    // The earlier test saw only the names written in rel; this one sees the folders that links led
    // to.
    if (has_git_component(*inner, true)) inside_git(rel);
    const fs::path target = parent / name;
    struct stat st {};
    // lstat looks at the entry itself, where stat would report a link's target. When it fails, as
    // for a file not yet created, the path is accepted.
    if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        throw AppError::invalid(fmt::format("path '{}' is a symbolic link", utf8::lossy(rel)));
    return target;
}

std::string lowercase_extension(std::string_view name) {
    if (name == "..") return {};
    auto dot = name.rfind('.');
    // "a.tar.GZ" gives "gz", while ".bashrc" gives nothing because its only dot is at position 0.
    if (dot == std::string_view::npos || dot == 0) return {};
    return utf8::to_lower(utf8::lossy(name.substr(dot + 1)));
}

std::string language_hint_for_path(std::string_view extension) {
    for (const auto& h : kHints)
        if (h.extension == extension) return std::string(h.hint);
    return "plaintext";
}

FileView view_file(const std::string& repo, const std::string& rel) {
    const confine::Landing landed = land_in_repo(repo, rel);
    const fs::path path = landed_path(landed);
    // Read through the folder the gate held: what is shown is what was judged.
    auto opened = confine::open_judged_file(landed);
    if (!opened) {
        const int code = opened.error();
        // These codes mean that no regular file stands at the landing, perhaps because it vanished
        // or became a link after the walk; any other code is reported as an I/O failure.
        if (code == files::kNotRegularFile || code == EISDIR || code == ELOOP || code == ENOENT || code == ENOTDIR)
            throw AppError::invalid(fmt::format("not a regular file: {}", utf8::lossy(path.native())));
        throw AppError::io_errno(code);
    }
    const int fd = opened->get();
    struct stat st {};
    // The size comes from the open descriptor, so it describes the very file read below, whatever
    // its name refers to by now.
    if (::fstat(fd, &st) != 0) throw AppError::io_errno(errno);
    const auto size = static_cast<std::uint64_t>(st.st_size);
    // Taken from the resolved name, so a link "logo" that leads to "a.png" is shown as an image.
    const std::string extension = lowercase_extension(path.filename().native());

    for (const auto& image : kImageTypes) {
        if (image.extension != extension) continue;
        // The limit itself is still allowed: 10485760 bytes are encoded and 10485761 are refused
        // before any read. A matching extension ends the function in this loop, so the text limit
        // and the binary check do not apply to images.
        if (size > kImageSizeLimit) return TooLargeView{rel, size};
        return ImageView{rel, size, std::string(image.mime), base64::encode(read_all(fd))};
    }
    if (size > kTextSizeLimit) return TooLargeView{rel, size};
    // Cut to the file's size, since zero fill would make a short file look binary: a 300-byte file
    // gives a sample of 300 bytes, not 8192.
    std::string sample = read_sample(fd, static_cast<std::size_t>(std::min<std::uint64_t>(size, kBinarySample)));
    if (size != 0 && sample.find('\0') != std::string::npos) return BinaryView{rel, size, std::string(kBinaryReason)};
    // truncated is false because a text above the limit is refused whole, not shortened.
    return TextView{rel, size, language_hint_for_path(extension), utf8::lossy(read_all(fd)), false};
}

DirListing browse_dir(const std::string& repo, const std::string& rel) {
    // Run ahead of the gate for the root folder only, so that a repository that does not resolve
    // is reported in this function's own wording; land_in_repo then makes its checks for any rel.
    if (rel.empty() || rel == ".") require_working_tree(canonical_root_for_listing(repo), repo);
    const confine::Landing landed = land_in_repo(repo, rel.empty() || rel == "." ? std::string() : rel);
    const std::string folder = landed_path(landed).native();
    // Listed from the folder's own descriptor, opened where the gate judged it.
    auto opened = confine::open_judged_folder(landed);
    if (!opened) {
        const int code = opened.error();
        if (code == ENOTDIR || code == ELOOP || code == ENOENT)
            throw AppError::invalid(fmt::format("not a directory: {}", utf8::lossy(folder)));
        throw AppError::io_errno(code);
    }
    // fdopendir takes over the descriptor it is given, so it gets a duplicate and opened keeps its
    // own. The close-on-exec flag keeps the duplicate out of programs started meanwhile.
    const int listing = ::fcntl(opened->get(), F_DUPFD_CLOEXEC, 0);
    if (listing < 0) throw AppError::io_errno(errno);
    platform::Dir dir(::fdopendir(listing));
    if (!dir) {
        // Saved before close can overwrite errno. After a failed fdopendir the duplicate still
        // belongs to this function, which must close it.
        const int code = errno;
        ::close(listing);
        throw AppError::io_errno(code);
    }
    const int dir_fd = ::dirfd(dir.get());
    const std::string prefix = landed.resolved.empty() ? std::string() : landed.resolved + "/";

    // Keeps the lower-cased name beside the entry, so that it is computed once and not in every
    // comparison of the sort.
    struct Listed {
        std::string key;
        DirEntry entry;
    };
    std::vector<Listed> listed;
    for (;;) {
        // readdir returns null both at the end and on failure, and only errno tells them apart, so
        // it is cleared before each call.
        errno = 0;
        dirent* d = ::readdir(dir.get());
        if (!d) {
            if (errno != 0) throw AppError::io_errno(errno);
            break;
        }
        std::string_view raw = d->d_name;
        if (raw == "." || raw == "..") continue;
        // A shortcut for file systems that report the type; where d_type is unknown, the S_ISLNK
        // test below catches the link.
        if (d->d_type == DT_LNK) continue;
        if (raw == ".git") continue;
        struct stat own {};
        // Asked relative to the open folder and without following links, so the answer is about
        // the listed entry itself.
        if (::fstatat(dir_fd, d->d_name, &own, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue;  // gone since it was listed
            throw AppError::io_errno(errno);
        }
        if (S_ISLNK(own.st_mode)) continue;

        DirEntry e;
        e.name = utf8::lossy(raw);
        e.rel_path = utf8::lossy(prefix + std::string(raw));
        std::replace(e.rel_path.begin(), e.rel_path.end(), '\\', '/');
        e.is_dir = S_ISDIR(own.st_mode);
        e.size = e.is_dir ? 0 : static_cast<std::uint64_t>(own.st_size);
        // Seconds since the Unix epoch; earlier times become 0.
        e.modified = own.st_mtim.tv_sec > 0 ? static_cast<std::int64_t>(own.st_mtim.tv_sec) : 0;
        // Braces evaluate from left to right, so the key is made from e.name before e is moved
        // away.
        listed.push_back({utf8::to_lower(e.name), std::move(e)});
    }
    // Names that differ only in case, such as "README" and "readme", have equal keys and keep the
    // order in which they were read.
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
