/*
 * Adapts the shared walk, file and confinement helpers to the toolbox's rules and adds small text
 * tools. `walk_repo_files` applies one skip rule at two points, to folders before they are entered
 * and to files before the visitor sees them. The two UTF-8 readers answer nothing for a failed
 * read and for invalid text alike, so callers cannot tell these apart. `first_lines` is built on
 * `for_each_line` and shares its idea of a line.
 */
#include "features/toolbox/repo_files.hpp"

#include <sys/stat.h>

#include "core/platform/files.hpp"
#include "core/platform/judged_read.hpp"
#include "core/platform/utf8.hpp"

namespace qm::toolbox {
namespace fs = std::filesystem;

void walk_repo_files(const std::string& repo, const RepoWalk& walk, const std::function<bool(const RepoFile&)>& on_file) {
    walk::FileWalk options;
    options.max_depth = walk.max_depth;
    options.max_files = walk.max_files;
    // One buffer reused for each folder tested; the callback holds it by reference, so it must
    // outlive the walk below.
    std::string folder;
    if (walk.skips)
        options.skip_folder = [&](const walk::Entry& e) {
            folder.assign(walk::relative_path(repo, e));
            // The slash lets a rule looking for ".git/" match the folder ".git" itself, before
            // anything in it is visited.
            folder += '/';
            return walk.skips(folder);
        };
    walk::walk_regular_files(repo, options, [&](const walk::Entry& e) {
        const std::string_view rel = walk::relative_path(repo, e);
        if (walk.skips && walk.skips(rel)) return walk::FileStep::go_on;
        return on_file(RepoFile{rel, e}) ? walk::FileStep::go_on : walk::FileStep::stop;
    });
}

// A plain substring test: "sub/.git/config" matches, and so does "x.git/config".
bool holds_git_folder(std::string_view rel) { return rel.find(".git/") != std::string_view::npos; }

bool holds_git_folder_any(std::string_view rel) {
    return holds_git_folder(rel) || rel.find(".git\\") != std::string_view::npos;
}

bool holds_git_folder_or_starts_windows(std::string_view rel) { return holds_git_folder(rel) || rel.starts_with(".git\\"); }

std::optional<std::string> read_utf8_entry(const walk::Entry& entry) {
    files::UniqueFd fd(walk::open_for_reading(entry));
    if (!fd.valid()) return std::nullopt;
    auto text = files::read_to_end(fd.get());
    if (!text || !utf8::is_valid(*text)) return std::nullopt;
    return std::move(*text);
}

std::optional<std::string> read_utf8_beneath(const fs::path& repo, std::string_view rel) {
    auto text = confine::read_judged_beneath(repo, rel, UINT64_MAX, {.trim = false, .backslash_separates = false});
    if (!text || !utf8::is_valid(*text)) return std::nullopt;
    return std::move(*text);
}

bool path_exists(const fs::path& path) {
    struct stat st {};
    // Also false when the metadata cannot be reached, as with a link whose target is gone.
    return ::stat(path.c_str(), &st) == 0;
}

void for_each_line(std::string_view text, const std::function<bool(std::string_view)>& on_line) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Only a line ended by "\n" loses its "\r": "a\r\nb\r" yields "a" and "b\r".
        if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!on_line(line)) return;
        if (end == std::string_view::npos) return;
        text.remove_prefix(end + 1);
    }
}

std::string first_lines(std::string_view text, std::size_t count) {
    std::string out;
    std::size_t taken = 0;
    for_each_line(text, [&](std::string_view line) {
        if (taken == count) return false;
        // Counts lines instead of testing `out` for emptiness, so leading blank lines keep their
        // line ends.
        if (taken++ > 0) out += '\n';
        out += line;
        return true;
    });
    return out;
}

std::string preview_of(std::string_view line, std::size_t chars) {
    // Trimmed first, so indentation uses up none of the `chars`.
    return std::string(utf8::first_chars(utf8::trim_white_space(line), chars));
}

std::string lossy_path(const fs::path& path) { return utf8::lossy(path.native()); }

}  // namespace qm::toolbox
