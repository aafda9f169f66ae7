/*
 * Scans one source file for declarations and lists the newest files of several working trees.
 * outline_for_file reads and checks the file, then outline_for_file_scan picks a Language by
 * extension and compares the start of each line with its prefixes; name_after cuts the name out.
 * Nothing is carried from one line to the next, so text inside a comment or a string can give an
 * entry as well. recent_files_scan is separate: walk gathers rows from all the trees, and the sort
 * and the cut come after the last tree.
 */
#include "features/productivity/outline.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/files.hpp"
#include "core/platform/utf8.hpp"
#include "features/repo/files/repo_files.hpp"

namespace qm::productivity {
namespace fs = std::filesystem;
namespace {

// One way a declaration can begin. `text` ends in a space, so "fn " does not match "fnord"; `kind`
// goes into the entry as it is, and the name runs up to a stop character.
struct Prefix {
    std::string_view text;
    std::string_view kind;
    std::string_view stops;  // ASCII stop characters besides white space
    bool white_space_stops = true;
};

struct Language {
    std::vector<Prefix> prefixes;
    // The first prefix that matches decides the line, whether or not it gives an entry.
    bool first_match_decides = false;
};

// The views in these tables point at string literals, so they stay valid in the returned copy.
// Extensions are compared with case: "RS" has no outline.
std::optional<Language> language_for(std::string_view ext) {
    if (ext == "rs")
        return Language{{{"pub fn ", "fn", "(<"},
                         {"fn ", "fn", "(<"},
                         {"pub struct ", "struct", "<{"},
                         {"struct ", "struct", "<{"},
                         {"impl ", "impl", "<{"}},
                        true};
    if (ext == "ts" || ext == "js" || ext == "tsx" || ext == "jsx")
        return Language{{{"export function ", "fn", "(<="},
                         {"function ", "fn", "(<="},
                         {"export class ", "class", "(<="},
                         {"class ", "class", "(<="},
                         {"export const ", "const", "(<="},
                         {"const ", "const", "(<="}},
                        false};
    // White space does not end the name of a def, only "(" does: "def run (x):" gives the name
    // "run " with its space.
    if (ext == "py")
        return Language{{{"def ", "fn", "(", false}, {"async def ", "fn", "(", false}, {"class ", "class", "(:"}}, true};
    // A method with a receiver, "func (s *T) Run()", meets "(" at once and gives an entry with an
    // empty name.
    if (ext == "go") return Language{{{"func ", "fn", "("}}, true};
    if (ext == "php")
        return Language{{{"public function ", "fn", "({"}, {"function ", "fn", "({"}, {"class ", "class", "({"}}, false};
    if (ext == "java" || ext == "kt")
        return Language{{{"public class ", "class", "(<{"},
                         {"public interface ", "class", "(<{"},
                         {"class ", "class", "(<{"},
                         {"interface ", "class", "(<{"}},
                        false};
    return std::nullopt;
}

// The extension of the last component: after its last ".", unless that dot starts the name.
std::string_view extension_of(std::string_view rel_path) {
    // Without a "/" find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is the
    // name.
    std::string_view name = rel_path.substr(rel_path.find_last_of('/') + 1);
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    std::string_view ext = name.substr(dot + 1);
    return utf8::is_valid(ext) ? ext : std::string_view();
}

std::string_view strip_leading_white_space(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size()) {
        // The result is the length in bytes of the white space character at i, 0 when there is
        // none; such a character can take more than one byte.
        std::size_t n = utf8::white_space_at(line, i);
        if (n == 0) break;
        i += n;
    }
    return line.substr(i);
}

// The name after `p` up to its first stop character; none when the line runs out first.
std::optional<std::string_view> name_after(std::string_view rest, const Prefix& p) {
    for (std::size_t i = 0; i < rest.size();) {
        if (p.stops.find(rest[i]) != std::string_view::npos) return rest.substr(0, i);
        if (p.white_space_stops) {
            if (utf8::white_space_at(rest, i) > 0) return rest.substr(0, i);
        }
        // Steps over whole characters. The minimum of 1 keeps the loop moving where no valid
        // sequence starts, since outline_for_file_scan can be called with text that was not
        // checked.
        std::size_t n = utf8::sequence_length(reinterpret_cast<const unsigned char*>(rest.data() + i), rest.size() - i);
        i += std::max<std::size_t>(n, 1);
    }
    return std::nullopt;
}

}  // namespace

std::vector<OutlineEntry> outline_for_file_scan(std::string_view text, std::string_view rel_path) {
    std::vector<OutlineEntry> out;
    std::optional<Language> lang = language_for(extension_of(rel_path));
    if (!lang) return out;
    std::uint32_t number = 0;
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find('\n', start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // The empty piece after a final line break is no line: "a\nb\n" has two lines, and start
        // reaches 4, the size, on the third round.
        if (end == std::string_view::npos && line.empty() && start == text.size() && start > 0) break;
        ++number;
        if (out.size() > kOutlineCap) break;
        // A carriage return left in place would act as white space after the name: a bare "class
        // Foo" would then give an entry in a file with CRLF breaks but none in one with LF breaks.
        if (line.ends_with('\r')) line.remove_suffix(1);
        line = strip_leading_white_space(line);
        for (const Prefix& p : lang->prefixes) {
            // A line that ends right after the prefix has no name to offer.
            if (!line.starts_with(p.text) || line.size() == p.text.size()) continue;
            if (auto name = name_after(line.substr(p.text.size()), p)) {
                out.push_back({std::string(p.kind), std::string(*name), number});
                break;
            }
            if (lang->first_match_decides) break;
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return out;
}

std::vector<OutlineEntry> outline_for_file(const std::string& repo_path, const std::string& rel_path) {
    auto text = repo_files::read_repo_relative_file(repo_path, rel_path);
    // kNotRegularFile is the reader's own code and gets its own text; other codes are errno values
    // that the generic category can word.
    if (!text)
        throw AppError::other(fmt::format("read file: {}", text.error() == files::kNotRegularFile
                                                               ? std::string("not a regular file")
                                                               : std::generic_category().message(text.error())));
    if (!utf8::is_valid(*text)) throw AppError::other("read file: stream did not contain valid UTF-8");
    return outline_for_file_scan(*text, rel_path);
}

namespace {

bool is_skipped_name(std::string_view name) { return name == ".git" || name == "target" || name == "node_modules"; }

// 12 s and 345678901 ns give 12345 ms; the part below a millisecond is cut off.
std::int64_t mtime_ms(const struct stat& st) {
    if (st.st_mtim.tv_sec < 0) return 0;
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000;
}

// Adds the regular files of `dir` and, depth first, of its folders. The root has depth 0 and
// folders down to depth 5 are listed, so "a/b/c/d/e/f" is the deepest kind of file found. An error
// while listing ends that folder, keeps the rows found so far and lets the other folders go on.
void walk(const std::string& repo, const fs::path& dir, const std::string& rel_dir, int depth,
          std::vector<RecentFileRow>& rows) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path& entry = it->path();
        std::string name = entry.filename().string();
        // The name alone counts, so a plain file called "target" is left out too.
        if (is_skipped_name(name)) continue;
        struct stat st {};
        // lstat describes a link itself, which is neither a directory nor a regular file below, so
        // links are dropped and cannot lead the walk in a circle. An entry that vanished since the
        // listing is passed over.
        if (::lstat(entry.c_str(), &st) != 0) continue;
        std::string rel = rel_dir.empty() ? name : rel_dir + "/" + name;
        if (S_ISDIR(st.st_mode)) {
            if (depth + 1 < kRecentFilesDepth) walk(repo, entry, rel, depth + 1, rows);
        } else if (S_ISREG(st.st_mode)) {
            // Invalid bytes are replaced in the row alone; the walk goes on with the real path.
            rows.push_back({repo, utf8::lossy(rel), mtime_ms(st)});
        }
    }
}

}  // namespace

std::vector<RecentFileRow> recent_files_scan(const std::vector<std::string>& repo_paths, std::uint32_t limit) {
    std::vector<RecentFileRow> rows;
    for (const std::string& repo : repo_paths) {
        fs::path root(repo);
        // A path ending in "/" has no file name of its own, so "/srv/tool/" is taken through its
        // parent path "/srv/tool" to "tool". A tree whose own folder has a skipped name gives no
        // rows.
        std::string last = (root.has_filename() ? root : root.parent_path()).filename().string();
        if (is_skipped_name(last)) continue;
        walk(repo, root, "", 0, rows);
    }
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.ts > b.ts; });
    // The minimum with the size keeps resize from adding blank rows: 3 rows with limit 0 stay 3,
    // while 40 rows are cut to 5.
    rows.resize(std::min<std::size_t>(rows.size(), std::max<std::uint32_t>(limit, 5)));
    return rows;
}

}  // namespace qm::productivity
