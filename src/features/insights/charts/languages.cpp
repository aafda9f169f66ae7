/*
 * Sums the files of HEAD's tree by language. Each counted entry's path goes through the
 * classifier, whose answer is the key under which bytes and files are added up; the same text then
 * looks up the colour. The two tables are therefore tied by exact spelling: a language renamed in
 * one but not the other falls back to the default grey.
 */
#include "features/insights/charts/languages.hpp"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "core/platform/text_case.hpp"
#include "git/snapshot_tree.hpp"

namespace qm::insights::charts {
namespace {

// A row only refers to its extensions and does not own them, so rows belong in a constant such as
// kLanguages, where the lists live as long as the table.
struct Row {
    std::string_view language;
    std::initializer_list<std::string_view> extensions;
};

// Extensions are in lower case and without the dot, the form the classifier searches for. The
// first row that holds one wins, so a repeated extension would have no effect in a later row.
const Row kLanguages[] = {
    {"C", {"c", "h"}},
    {"C++", {"cc", "cpp", "cxx", "hpp", "hxx"}},
    {"C#", {"cs"}},
    {"R", {"r"}},
    {"Rust", {"rs"}},
    {"TypeScript", {"ts", "tsx", "cts", "mts"}},
    {"JavaScript", {"js", "jsx", "cjs", "mjs"}},
    {"Python", {"py"}},
    {"Go", {"go"}},
    {"Kotlin", {"kt", "kts"}},
    {"Java", {"java"}},
    {"Ruby", {"rb"}},
    {"PHP", {"php"}},
    {"Lua", {"lua"}},
    {"Shell", {"sh", "zsh", "bash"}},
    {"PowerShell", {"ps1", "psm1", "psd1"}},
    {"Markdown", {"md", "markdown"}},
    {"Elixir", {"ex", "exs"}},
    {"Erlang", {"erl"}},
    {"Haskell", {"hs"}},
    {"Clojure", {"clj", "cljs"}},
    {"Scala", {"scala"}},
    {"Swift", {"swift"}},
    {"Dart", {"dart"}},
    {"HTML", {"htm", "html"}},
    {"CSS", {"css", "scss", "sass", "less"}},
    {"Vue", {"vue"}},
    {"Svelte", {"svelte"}},
    {"JSON", {"json", "jsonc"}},
    {"YAML", {"yml", "yaml"}},
    {"TOML", {"toml"}},
    {"XML", {"xml"}},
    {"SQL", {"sql"}},
    {"Jupyter", {"ipynb"}},
    {"SVG", {"svg"}},
    {"Image", {"png", "jpg", "jpeg", "gif", "ico", "bmp", "webp"}},
    {"Video", {"mp4", "mov", "avi", "mkv", "webm"}},
    {"Audio", {"mp3", "wav", "ogg", "flac"}},
    {"PDF", {"pdf"}},
    {"Archive", {"zip", "tar", "gz", "xz", "7z", "bz2"}},
    {"Text", {"txt", "log"}},
};

// Dockerfile and Makefile have colours here but no row above, because the classifier finds them by
// file name. Languages left out, such as Haskell, get the default colour.
const std::pair<std::string_view, std::string_view> kColors[] = {
    {"C", "#555555"},        {"C++", "#f34b7d"},      {"C#", "#178600"},       {"Go", "#00ADD8"},
    {"Rust", "#dea584"},     {"TypeScript", "#3178c6"}, {"JavaScript", "#f1e05a"}, {"Python", "#3572A5"},
    {"Kotlin", "#A97BFF"},   {"Java", "#b07219"},     {"Ruby", "#701516"},     {"PHP", "#4F5D95"},
    {"Lua", "#000080"},      {"Shell", "#89e051"},    {"PowerShell", "#012456"}, {"Markdown", "#083fa1"},
    {"Swift", "#F05138"},    {"HTML", "#e34c26"},     {"CSS", "#563d7c"},      {"Vue", "#41b883"},
    {"Svelte", "#ff3e00"},   {"JSON", "#cbcb41"},     {"YAML", "#cb171e"},     {"TOML", "#9c4221"},
    {"SQL", "#e38c00"},      {"Jupyter", "#DA5B0B"},  {"SVG", "#ff9e0f"},      {"Image", "#bf616a"},
    {"Video", "#a3be8c"},    {"Audio", "#b48ead"},    {"PDF", "#d08770"},      {"Archive", "#5e81ac"},
    {"Text", "#888888"},     {"Dockerfile", "#384d54"}, {"Makefile", "#427819"},
};

}  // namespace

std::string classify_file_language(std::string_view path) {
    // name and ext are views into this string, so it must outlive them.
    const std::string lower = utf8::to_lower(path);
    const auto cut = lower.find_last_of("/\\");
    const std::string_view name = cut == std::string::npos ? std::string_view(lower) : std::string_view(lower).substr(cut + 1);
    // Whole names are tested before extensions, since the table would answer otherwise: cargo.toml
    // would be TOML, and makefile, having no dot, would be Other.
    if (name == "dockerfile" || name.ends_with(".dockerfile")) return "Dockerfile";
    if (name == "makefile" || name.ends_with(".mk")) return "Makefile";
    if (name == "cargo.toml" || name == "cargo.lock") return "Rust (manifest)";
    // Only the last dot counts: backup.tar.gz is looked up as gz and gives Archive. A leading dot
    // counts too, so .gitignore has the extension gitignore and is returned as .gitignore.
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return "Other";
    const std::string_view ext = name.substr(dot + 1);
    for (const auto& row : kLanguages)
        if (std::ranges::find(row.extensions, ext) != row.extensions.end()) return std::string(row.language);
    return "." + std::string(ext);
}

std::string language_color(std::string_view language) {
    for (const auto& [name, color] : kColors)
        if (name == language) return std::string(color);
    return "#6b7280";
}

LanguageBreakdown language_breakdown(const std::string& path) {
    const auto tree = git::head_snapshot_tree(path);
    std::unordered_map<std::string, std::pair<std::uint64_t, std::uint64_t>> by_language;
    LanguageBreakdown out;
    for (const auto& e : tree.entries) {
        // Files, executables and links count; folders and submodules do not.
        if (e.mode != "100644" && e.mode != "100755" && e.mode != "120000") continue;
        // The first file of a language creates its pair with both counts at 0. The references
        // point into the map, so the additions land there directly.
        auto& [bytes, files] = by_language[classify_file_language(e.path)];
        bytes += e.bytes;
        ++files;
    }
    for (auto& [language, counts] : by_language) {
        out.languages.push_back({language, counts.first, counts.second, language_color(language)});
        // The list is not cut, so the totals equal the sums of its rows.
        out.total_bytes += counts.first;
        out.file_count += counts.second;
    }
    // Languages of equal size keep the map's order, which is not defined.
    std::ranges::stable_sort(out.languages, std::greater<>{}, &LanguageStat::bytes);
    return out;
}

}  // namespace qm::insights::charts
