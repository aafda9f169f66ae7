/*
 * Finds the source files below a repository root and reads them as text under size limits.
 * walk_source_files runs a recursive Walk that filters folders, links, sizes and extensions, and
 * records the canonical root in each file it lists. read_source_text later uses that root to read
 * the file beneath it again, since the tree may have changed in between. The other readers return
 * bytes or a refusal text, and text_lines splits text into numbered-by-position lines for the
 * scanners.
 */
#include "features/ai/assist/repo_source_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <set>
#include <system_error>
#include <utility>

#include "core/platform/files.hpp"
#include "core/platform/judged_read.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/utf8.hpp"

namespace qm::ai {
namespace {

namespace fs = std::filesystem;

// Compared exactly, with letter case. The declared size must match the list, or the array would be
// padded with empty names.
constexpr std::array<std::string_view, 15> kSkippedFolders = {
    "bin", "obj", ".git", "dist", "venv", "build", ".next", ".nuxt", ".venv", "target", "vendor", ".cache", ".turbo",
    "__pycache__", "node_modules"};

// Written without the dot. is_source_file_name ignores ASCII case, so "ts" also covers "A.TS".
constexpr std::array<std::string_view, 35> kSearchExtensionList = {
    "rs", "ts", "tsx", "js", "jsx", "mjs", "cjs", "py", "go", "java", "kt", "swift", "c", "cc", "cpp", "h", "hpp", "cs",
    "rb", "php", "lua", "sh", "ps1", "psm1", "yml", "yaml", "toml", "json", "md", "html", "css", "scss", "sql", "vue",
    "svelte"};

constexpr std::array<std::string_view, 21> kIndexExtensionList = {
    "rs", "ts", "tsx", "js", "jsx", "py", "go", "java", "kt", "swift", "c",
    "cc", "cpp", "h", "hpp", "cs", "rb", "php", "lua", "vue", "svelte"};

// Whether `inner` is `outer` or lies below it; both canonical.
bool within(const fs::path& outer, const fs::path& inner) {
    // Compares whole path components, not characters, so "/a/repo2" does not count as lying below
    // "/a/repo". Only when all of the outer path has matched does `o` reach its end.
    auto [o, i] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
    return o == outer.end();
}

// The state of one walk, shared by all recursive calls of folder(). The root must be canonical
// because link targets are compared with it in that form.
struct Walk {
    fs::path root_canonical;
    std::uint64_t max_size;
    std::span<const std::string_view> extensions;
    std::set<std::pair<dev_t, ino_t>> entered;  // folders already walked: ends cycles of folder links
    std::vector<SourceFile> out;

    void folder(const fs::path& dir, const std::string& rel) {
        struct stat self{};
        // stat follows links, so the key is the identity of the real folder. A folder reachable by
        // two names is walked once, under whichever name comes first. One that cannot be examined
        // is left out.
        if (::stat(dir.c_str(), &self) != 0 || !entered.emplace(self.st_dev, self.st_ino).second) return;
        // The names are gathered and the handle closed before descending, so a deep tree does not
        // hold one open handle per level. They keep the order readdir gives, unsorted.
        std::vector<std::string> names;
        if (DIR* d = ::opendir(dir.c_str())) {
            while (const dirent* e = ::readdir(d)) {
                std::string_view name = e->d_name;
                if (name != "." && name != "..") names.emplace_back(name);
            }
            ::closedir(d);
        }
        for (const auto& name : names) {
            fs::path full = dir / name;
            struct stat link{};
            struct stat st{};
            // lstat describes the entry itself, stat what it leads to. A dangling link fails the
            // second call and is passed over.
            if (::lstat(full.c_str(), &link) != 0 || ::stat(full.c_str(), &st) != 0) continue;
            if (S_ISLNK(link.st_mode)) {
                // Followed only to a target inside the repository, which is then read by its own
                // name, so the link is not consulted a second time.
                std::error_code ec;
                fs::path target = fs::canonical(full, ec);
                if (ec || !within(root_canonical, target)) continue;
                // Only the path to open changes; the relative name keeps the link's. With "docs"
                // linking to "/r/manual", a file below it has the path "/r/manual/a.md" and the
                // relative name "docs/a.md".
                full = std::move(target);
            }
            const std::string child_rel = rel.empty() ? name : rel + "/" + name;
            if (S_ISDIR(st.st_mode)) {
                // The folder rule looks at entries below the root, never at the root's own name,
                // so a repository kept in a folder called "build" is still walked.
                if (!skipped_source_folder(name)) folder(full, child_rel);
            } else if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) <= max_size &&
                       is_source_file_name(name, extensions)) {
                out.push_back({full, child_rel, root_canonical});
            }
        }
    }
};

}  // namespace

bool skipped_source_folder(std::string_view name) {
    if (std::ranges::find(kSkippedFolders, name) != kSkippedFolders.end()) return true;
    // Other dot folders are skipped even when the list does not name them; ".github" is the one
    // exception.
    return name.starts_with('.') && name != ".github";
}

// These spans refer to the constant arrays above without copying them, so they stay valid for the
// whole program.
const std::span<const std::string_view> kSourceExtensions = kSearchExtensionList;
const std::span<const std::string_view> kIndexExtensions = kIndexExtensionList;

bool is_source_file_name(std::string_view name, std::span<const std::string_view> extensions) {
    const auto dot = name.rfind('.');
    // "Makefile" has no dot and ".py" has it in first place; neither counts as having an
    // extension. Otherwise the last dot decides: "a.test.ts" gives "ts".
    if (dot == std::string_view::npos || dot == 0) return false;
    const auto ext = name.substr(dot + 1);
    return std::ranges::any_of(extensions, [&](std::string_view e) { return utf8::ascii_iequals(e, ext); });
}

std::vector<SourceFile> walk_source_files(const fs::path& root, std::uint64_t max_size,
                                          std::span<const std::string_view> extensions) {
    std::error_code ec;
    Walk walk{fs::canonical(root, ec), max_size, extensions, {}, {}};
    // A root that cannot be resolved gives an empty list, not an error, so callers that must tell
    // the two apart check the path first.
    if (ec) return {};
    walk.folder(root, "");
    // The list is a member of the local object, so a plain return would copy it.
    return std::move(walk.out);
}

namespace {

// The bytes read, or the refusal in the words read_repo_file gives.
std::expected<RepoFileBytes, std::string> bytes_read(std::expected<std::string, int> bytes, std::uint64_t limit) {
    // These codes get fixed wording of their own; errors not singled out here give the system's
    // text.
    if (!bytes && bytes.error() == EXDEV) return std::unexpected("path leaves the repository");
    if (!bytes && bytes.error() == EISDIR) return std::unexpected("not a regular file");
    if (!bytes)
        return std::unexpected(bytes.error() == files::kNotRegularFile ? std::string("not a regular file")
                                                                        : std::string(std::strerror(bytes.error())));
    RepoFileBytes out;
    // More bytes than the limit mark the file as truncated. The bytes are handed on as read, so
    // callers that need a whole file must check the flag.
    out.truncated = bytes->size() > limit;
    out.bytes = std::move(*bytes);
    return out;
}

std::expected<RepoFileBytes, std::string> read_regular(const fs::path& path, std::uint64_t limit, int extra_flags) {
    return bytes_read(files::read_regular_file(path, limit, extra_flags), limit);
}

}  // namespace

std::expected<RepoFileBytes, std::string> read_regular_file(const fs::path& path, std::uint64_t limit) {
    return read_regular(path, limit, 0);
}

std::expected<RepoFileBytes, std::string> read_repo_file(const fs::path& root, std::string_view rel,
                                                         std::uint64_t limit) {
    const fs::path relative(rel);
    if (rel.empty() || relative.is_absolute()) return std::unexpected("path must be relative to the repository");
    // Any ".." component is refused, even in "a/../b", which would end up inside. A name such as
    // "a..b" is one component and passes.
    for (const auto& part : relative)
        if (part == "..") return std::unexpected("path leaves the repository");
    // Names are taken letter for letter: blanks at either end belong to the name and are not
    // trimmed.
    constexpr confine::NormalizeRules kAsGiven{.trim = false, .backslash_separates = false};
    // The root itself is no file of it.
    if (!confine::normalize_relative(rel, kAsGiven)) return std::unexpected("path leaves the repository");
    std::error_code ec;
    const fs::path base = fs::canonical(root, ec);
    if (ec) return std::unexpected(ec.message());
    // Read through the folder the gate's walk held: a folder swapped for a link after the walk is
    // never followed to what it names; a link standing in the repository is followed only while it
    // stays inside. "\" is a letter of a file name here.
    return bytes_read(confine::read_judged_beneath(base, rel, limit, kAsGiven, true), limit);
}

std::optional<std::string> read_source_text(const SourceFile& file, std::uint64_t limit) {
    // A file without a root is read by its path alone. One from the walk carries its root and is
    // read by its relative name beneath it.
    auto read = file.root.empty() ? read_regular_file(file.path, limit)
                                  : bytes_read(confine::read_judged_beneath(file.root, file.rel, limit,
                                                                            {.trim = false, .backslash_separates = false}, true),
                                               limit);
    // A file over the limit is dropped whole, never returned in part. The walk has already
    // compared the size, but the file may have grown since.
    if (!read || read->truncated || !utf8::is_valid(read->bytes)) return std::nullopt;
    return std::move(read->bytes);
}

// The views point into `text`, so the caller must keep that string alive while it uses the lines.
std::vector<std::string_view> text_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    // Blank lines are kept, so index + 1 is the line number: "a\n\nb\n" gives "a", "" and "b". The
    // final line feed opens no further line, and empty text gives no lines.
    for (std::size_t at = 0; at < text.size();) {
        const auto end = text.find('\n', at);
        std::string_view line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        at = end == std::string_view::npos ? text.size() : end + 1;
        // Removes one carriage return, so files with CRLF line ends give the same lines as those
        // with LF.
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
    }
    return lines;
}

}  // namespace qm::ai
