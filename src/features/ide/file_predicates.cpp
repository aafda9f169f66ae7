/*
 * Picks names out of "/"-separated text and matches them against fixed lists, never touching the
 * disk. Both tests at the end go through file_name_of, so a trailing slash or "/." does not hide a
 * name. The views the two splitters return point into the caller's text and live only as long as
 * it does.
 */
#include "features/ide/file_predicates.hpp"

#include <array>
#include <string>

#include "core/platform/utf8.hpp"

namespace qm::ide {

std::optional<std::string_view> file_name_of(std::string_view path) {
    std::optional<std::string_view> last;
    std::size_t i = 0;
    // The bound takes in path.size() itself, so the piece after a last slash is visited too: in
    // "src/a.js/" it is empty, is skipped, and "a.js" stays.
    while (i <= path.size()) {
        std::size_t slash = path.find('/', i);
        if (slash == std::string_view::npos) slash = path.size();
        std::string_view part = path.substr(i, slash - i);
        if (!part.empty() && part != ".") last = part;
        i = slash + 1;
    }
    if (!last || *last == "..") return std::nullopt;
    return last;
}

std::optional<std::string_view> extension_of(std::string_view name) {
    std::size_t dot = name.rfind('.');
    // ".gitignore" has no extension, but "a." has an empty one, which is not the same as nothing.
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

namespace {

constexpr std::array<std::string_view, 13> kProjectFiles = {
    "package.json", "Cargo.toml", "composer.json",    "pyproject.toml",       "pytest.ini", "tox.ini",    "setup.cfg",
    "requirements.txt", "requirements-dev.txt", "go.mod", "Makefile", "makefile", "GNUmakefile"};

}  // namespace

bool is_node_checkable_file(std::string_view rel_path, std::string_view language_id) {
    if (language_id != "javascript") return false;
    auto name = file_name_of(rel_path);
    if (!name) return false;
    auto ext = extension_of(*name);
    if (!ext || ext->empty()) return false;
    std::string lower(*ext);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower == "js" || lower == "mjs" || lower == "cjs";
}

std::optional<std::filesystem::path> keep_task_project_file(std::filesystem::path path) {
    const std::string& bytes = path.native();
    auto name = file_name_of(bytes);
    const std::string text = utf8::lossy(name ? *name : std::string_view(bytes));
    for (std::string_view project : kProjectFiles)
        if (text == project) return path;
    // Case is kept, so "App.sln" passes and "App.SLN" does not.
    if (text.ends_with(".sln") || text.ends_with(".csproj")) return path;
    return std::nullopt;
}

}  // namespace qm::ide
