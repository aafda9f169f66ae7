#include "features/ide/search.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "core/error/app_error.hpp"
#include "core/platform/confine.hpp"
#include "core/platform/files.hpp"
#include "core/platform/utf8.hpp"
#include "features/ide/path_gate.hpp"
#include "features/ide/workspace_scan.hpp"

namespace qm::ide {
namespace fs = std::filesystem;
namespace {

struct FileHits {
    bool scanned = false;  // read as text and searched; otherwise skipped
    std::vector<LineMatch> matches;
    std::unique_ptr<std::string> text;  // the matched lines the matches point into (it stays put when moved)
};

// The path the scan's walk gave (the root's text, "/", the names below it) relative to the root.
std::string_view walked_rel_path(std::string_view base, std::string_view path) {
    if (path.size() > base.size() && path.starts_with(base) && path[base.size()] == '/')
        return path.substr(base.size() + 1);
    return path;
}

// Reads one file for the search: skipped when its status cannot be read, it is over the size
// limit, it cannot be read, a NUL stands in its first bytes, or it is not UTF-8 after an
// optional byte-order mark. Read into the thread's own buffer, kept only when it matched.
// The file is opened below the held root without following a link anywhere on its way: a folder
// the walk listed that was swapped for a link since is not searched through.
FileHits search_file(int root, std::string_view rel, std::string_view query, bool case_sensitive, std::size_t cap) {
    thread_local std::string buffer;
    FileHits out;
    struct stat st {};
    auto opened = confine::open_file_beneath(root, rel, &st);
    if (!opened) return out;
    const files::UniqueFd fd = std::move(*opened);
    if (static_cast<std::uint64_t>(st.st_size) > kEditableFileLimit) return out;
    if (!files::read_to_end_into(fd.get(), buffer, static_cast<std::size_t>(st.st_size)) ||
        buffer.size() > kEditableFileLimit)
        return out;
    std::string_view text = buffer;
    if (std::memchr(text.data(), '\0', std::min(text.size(), kNulProbeBytes)) != nullptr) return out;
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    if (!utf8::is_valid(text)) return out;
    out.scanned = true;
    out.matches = find_line_matches(text, query, case_sensitive, cap);
    if (out.matches.empty()) return out;
    // The matches point into the buffer, which the next file overwrites: the lines they stand on,
    // and only those, move to a string of their own (room made first, so that it stays put).
    std::size_t kept = 0;
    const char* last = nullptr;
    for (const LineMatch& m : out.matches) {
        if (m.line.data() != last) kept += m.line.size();
        last = m.line.data();
    }
    out.text = std::make_unique<std::string>();
    out.text->reserve(kept);
    last = nullptr;
    std::size_t at = 0;
    for (LineMatch& m : out.matches) {
        if (m.line.data() != last) {
            last = m.line.data();
            at = out.text->size();
            out.text->append(m.line);
        }
        m.line = std::string_view(out.text->data() + at, m.line.size());
    }
    return out;
}

// The "/"-separated path of a walked file below `base` (the root as a string): the walk names
// every file as the root, "/" and clean parts, so that rest is cut off as it stands; anything
// else takes the general rule.
std::string walked_rel_path(const fs::path& root, const std::string& base, const std::string& path) {
    if (!base.empty() && base.back() != '/' && path.size() > base.size() + 1 && path.starts_with(base) &&
        path[base.size()] == '/') {
        const std::string_view rest = std::string_view(path).substr(base.size() + 1);
        bool clean = rest.back() != '/';
        for (std::size_t start = 0; clean && start < rest.size();) {
            const std::size_t end = std::min(rest.find('/', start), rest.size());
            const std::string_view part = rest.substr(start, end - start);
            clean = !part.empty() && part != "." && part != "..";
            start = end + 1;
        }
        if (clean) return utf8::is_valid(rest) ? std::string(rest) : utf8::lossy(rest);
    }
    return to_repo_rel_path(root, path);
}

}  // namespace

IdeSearchResult search_workspace(const fs::path& root, std::string_view query, bool case_sensitive,
                                 std::optional<std::uint32_t> max_results) {
    IdeSearchResult result;
    result.repo_path = path_to_lossy_string(root);
    result.query = std::string(query);
    result.case_sensitive = case_sensitive;
    const std::uint32_t limit = effective_limit(max_results);
    const std::string base = root.string();
    const files::UniqueFd held(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!held.valid()) throw AppError::io_errno(errno);

    scan_workspace_files<FileHits>(
        root,
        [&](const std::string& path) {
            return search_file(held.get(), walked_rel_path(base, path), query, case_sensitive, limit);
        },
        [&](const std::string& path, ScanEntry entry, FileHits* hits) {
            if (entry != ScanEntry::Regular || !hits->scanned) {
                ++result.files_skipped;
                return true;
            }
            ++result.files_scanned;
            if (hits->matches.empty()) return true;
            const std::string rel = walked_rel_path(root, base, path);
            for (const LineMatch& m : hits->matches) {
                LineExcerpt excerpt = line_excerpt(m.line, m.offset);
                result.results.push_back({rel, m.line_number, column_of(m.line, m.offset),
                                          static_cast<std::uint32_t>(m.offset), std::move(excerpt.text),
                                          excerpt.truncated});
                if (result.results.size() >= limit) {
                    result.truncated = true;
                    return false;
                }
            }
            return true;
        });
    return result;
}

}  // namespace qm::ide
