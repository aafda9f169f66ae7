/*
 * Finds the Graphviz or PlantUML sources of a folder in two stages: a bounded walk lists candidate
 * files, then each one with a fitting extension is opened, checked and turned into records. A
 * whole-file extension gives one record with the full text, while a prose extension is scanned for
 * fenced blocks. The walk and the reads are separate in time, so a file is opened afresh beneath a
 * held root descriptor rather than by its listed path. Files that can't be read are left out
 * without an error, and only a repository path that can't be resolved throws.
 */
#include "features/productivity/diagram_extract.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <system_error>

#include "core/error/app_error.hpp"
#include "core/platform/confine.hpp"
#include "core/platform/files.hpp"
#include "core/platform/utf8.hpp"
#include "features/repo/files/repo_files.hpp"

namespace qm::productivity {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kFence = "```";
// Compared with the whole name and with case: "distribution" is walked, while a plain file called
// "target" is passed over just like a folder.
constexpr std::array<std::string_view, 4> kSkippedNames = {".git", "dist", "target", "node_modules"};

bool skipped_name(const fs::path& p) {
    const std::string name = utf8::lossy(p.filename().native());
    for (std::string_view s : kSkippedNames)
        if (name == s) return true;
    return false;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Returns the offset of the first match at or after `from`, or npos. Comparing in place rather
// than on a lowered copy keeps the offset valid in the original text. Bytes outside A to Z must
// match exactly.
std::size_t find_ascii_nocase(std::string_view text, std::string_view needle, std::size_t from) {
    if (needle.size() > text.size()) return std::string_view::npos;
    for (std::size_t i = from; i + needle.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < needle.size() && lower(text[i + k]) == lower(needle[k])) ++k;
        if (k == needle.size()) return i;
    }
    return std::string_view::npos;
}

// Appends to one shared `out`, so the limit counts files across the whole recursion and not per
// folder. The root is depth 0 and a folder is entered only while depth + 1 is below kDiagramDepth;
// with 8, the deepest folder read is at depth 7.
void walk(const fs::path& dir, int depth, std::size_t limit, std::vector<fs::path>& out) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    // A folder that can't be opened ends only its own branch; the caller goes on with the next
    // entry.
    if (ec) return;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec || out.size() >= limit) return;
        const fs::directory_entry& entry = *it;
        if (skipped_name(entry.path())) continue;
        std::error_code kind_ec;
        // The link itself is examined, not its target, so a symbolic link is neither a regular
        // file nor a directory here and drops out.
        fs::file_status st = entry.symlink_status(kind_ec);
        if (kind_ec) continue;
        if (fs::is_regular_file(st)) {
            out.push_back(entry.path());
        } else if (fs::is_directory(st) && depth + 1 < kDiagramDepth) {
            // A folder at the deepest level is listed but not entered.
            walk(entry.path(), depth + 1, limit, out);
        }
        if (out.size() >= limit) return;
    }
}

// The whole file when it is a regular file (not reached through a link) of at most the limit
// and holds UTF-8; nothing otherwise. A file the walk listed is opened below the walk's root
// (`root`, held open), no link followed on its way, never by its joined name: a folder swapped
// for a link since the walk is not followed; the root itself, when it is the file, by its name.
std::optional<std::string> read_diagram_file(int root, const std::string& rel, const fs::path& path) {
    files::UniqueFd fd;
    if (rel.empty()) {
        // O_NONBLOCK keeps the open from hanging if the path has become a FIFO; the S_ISREG test
        // below then turns it away.
        fd = files::UniqueFd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    } else if (root >= 0) {
        auto opened = confine::open_file_beneath(root, rel);
        if (opened) fd = std::move(*opened);
    }
    if (!fd.valid()) return std::nullopt;
    struct stat st {};
    std::optional<std::string> text;
    // Type and size are taken from the open descriptor, so they describe the very file that is
    // read next, whatever happens to its name.
    if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) <= kDiagramFileLimit) {
        std::string bytes;
        bytes.reserve(static_cast<std::size_t>(st.st_size));
        char buf[65536];
        bool ok = true;
        for (;;) {
            ssize_t n = ::read(fd.get(), buf, sizeof buf);
            if (n < 0) {
                if (errno == EINTR) continue;
                ok = false;
                break;
            }
            if (n == 0) break;
            bytes.append(buf, static_cast<std::size_t>(n));
            if (bytes.size() > kDiagramFileLimit) {  // grew while being read
                ok = false;
                break;
            }
        }
        // All or nothing: a read error, an oversized file or invalid UTF-8 gives no text at all,
        // never a shortened one.
        if (ok && utf8::is_valid(bytes)) text = std::move(bytes);
    }
    return text;
}

// A path ending in "/" has an empty filename, which would slip past skipped_name. The size test
// keeps "/" itself intact.
fs::path without_trailing_slashes(const fs::path& given) {
    std::string text = given.native();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// The walk's root: trailing "/" dropped, a link resolved.
fs::path walk_root(const fs::path& given) {
    fs::path root = without_trailing_slashes(given);
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(root, ec))) {
        // If the link can't be resolved, the root stays the link, and collect_repo_files then
        // finds neither a file nor a directory and returns an empty list.
        fs::path resolved = fs::canonical(root, ec);
        if (!ec) root = resolved;
    }
    return root;
}

// An empty result means the root is itself the file, and read_diagram_file relies on that to open
// it by its path.
std::string relative_text(const fs::path& file, const fs::path& root) {
    if (file == root) return {};
    return utf8::lossy(file.lexically_relative(root).generic_string());
}

}  // namespace

std::vector<fs::path> collect_repo_files(const fs::path& root_in, std::size_t limit) {
    std::vector<fs::path> out;
    // The name is tested as given, before a link is resolved: a root link named "dist" yields
    // nothing, while a link with another name that points to a "dist" folder is walked.
    if (limit == 0 || skipped_name(without_trailing_slashes(root_in))) return out;
    const fs::path root = walk_root(root_in);
    std::error_code ec;
    fs::file_status st = fs::symlink_status(root, ec);
    if (ec) return out;
    if (fs::is_regular_file(st)) out.push_back(root);
    else if (fs::is_directory(st)) walk(root, 0, limit, out);
    return out;
}

// For "```dot\na->b\n```" the opener is at 0 and the newline at 6, so the body runs from 7 to 12
// and "a->b\n" is stored. The search resumes at 15, after the closing fence, so that fence can't
// be taken for the start of another opener.
void scan_fenced_blocks(std::string_view text, std::string_view opener, const std::string& file,
                        const std::string& kind, std::vector<DiagramSource>& out, std::size_t cap) {
    std::size_t pos = 0;
    while (out.size() < cap) {
        std::size_t at = find_ascii_nocase(text, opener, pos);
        if (at == std::string_view::npos) return;
        std::size_t after = at + opener.size();
        std::size_t nl = text.find('\n', after);
        std::size_t start = nl == std::string_view::npos ? after : nl + 1;
        std::size_t end = text.find(kFence, start);
        const std::size_t stop = end == std::string_view::npos ? text.size() : end;
        out.push_back({file, kind, std::string(text.substr(start, stop - start))});
        if (end == std::string_view::npos) return;
        pos = end + kFence.size();
    }
}

std::vector<DiagramSource> extract_diagrams(const std::string& repo, DiagramKind kind) {
    std::error_code ec;
    (void)fs::status(repo, ec);
    if (ec) throw AppError::repo_not_found(repo);

    const bool plantuml = kind == DiagramKind::plantuml;
    const std::string kind_text = plantuml ? "plantuml" : "graphviz";
    const std::vector<std::string_view> whole = plantuml ? std::vector<std::string_view>{"puml", "plantuml"}
                                                         : std::vector<std::string_view>{"dot", "gv"};
    const std::vector<std::string_view> openers = plantuml ? std::vector<std::string_view>{"```plantuml"}
                                                           : std::vector<std::string_view>{"```graphviz", "```dot"};
    constexpr std::array<std::string_view, 4> fenced = {"md", "markdown", "txt", "rst"};

    const fs::path root = walk_root(repo);
    // Held for the whole loop so that every listed file is opened beneath the same folder. When
    // the root is a regular file, O_DIRECTORY makes this fail, and the empty relative name leads
    // to the open by path instead.
    const files::UniqueFd held(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));

    std::vector<DiagramSource> out;
    // The file cap counts every regular file met, not just diagrams, so unrelated files use it up
    // too. Both this call and `root` go through walk_root, which gives the paths the prefix
    // relative_text needs.
    for (const fs::path& path : collect_repo_files(repo, kDiagramFileCap)) {
        if (out.size() >= kDiagramRecordCap) break;
        const std::string ext = repo_files::lowercase_extension(path.filename().native());
        const bool is_whole = std::find(whole.begin(), whole.end(), ext) != whole.end();
        const bool is_fenced = std::find(fenced.begin(), fenced.end(), ext) != fenced.end();
        if (!is_whole && !is_fenced) continue;
        const std::string file = relative_text(path, root);
        std::optional<std::string> text = read_diagram_file(held.get(), file, path);
        if (!text) continue;
        if (is_whole) {
            out.push_back({file, kind_text, std::move(*text)});
            continue;
        }
        // The text is scanned once per opener, so within a file all "```graphviz" blocks come
        // before the "```dot" ones, whatever their order in the text. The record cap holds across
        // both passes because `out` is shared.
        for (std::string_view opener : openers)
            scan_fenced_blocks(*text, opener, file, kind_text, out, kDiagramRecordCap);
    }
    return out;
}

}  // namespace qm::productivity
