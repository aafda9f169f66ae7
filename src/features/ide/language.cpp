/*
 * Maps file names to language ids through one table and gathers a repository's files by that
 * mapping. The walk hands its entries to a callback that keeps files with a known language and
 * asks to stop once the cap is reached. The ids are views of string literals, so they stay valid
 * in the results after the walk ends.
 */
#include "features/ide/language.hpp"

#include <array>
#include <utility>

#include "core/platform/utf8.hpp"
#include "features/ide/file_predicates.hpp"
#include "features/ide/workspace_scan.hpp"

namespace qm::ide {
namespace fs = std::filesystem;

std::optional<std::string_view> language_for_path(const fs::path& path) {
    // The array size must match the number of entries. A spare slot would be an empty pair, and
    // the empty extension of "a." would match it and return an empty id instead of nothing.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 33> kTable = {{
        {"ts", "typescript"}, {"tsx", "typescript"}, {"js", "javascript"}, {"jsx", "javascript"},
        {"mjs", "javascript"}, {"cjs", "javascript"}, {"rs", "rust"},        {"py", "python"},
        {"md", "markdown"},    {"mdx", "markdown"},   {"markdown", "markdown"}, {"go", "go"},
        {"rb", "ruby"},        {"sh", "shell"},       {"zsh", "shell"},       {"bash", "shell"},
        {"php", "php"},        {"css", "css"},        {"scss", "css"},        {"sass", "css"},
        {"less", "css"},       {"htm", "html"},       {"html", "html"},       {"yml", "yaml"},
        {"yaml", "yaml"},      {"xml", "xml"},        {"svg", "xml"},         {"sql", "sql"},
        {"txt", "text"},       {"log", "text"},       {"json", "json"},       {"jsonc", "json"},
        {"toml", "toml"},
    }};
    auto name = file_name_of(path.native());
    if (!name) return std::nullopt;
    auto extension = extension_of(*name);
    if (!extension) return std::nullopt;
    std::string ext = utf8::lossy(*extension);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const auto& [extension, language] : kTable)
        if (extension == ext) return language;
    return std::nullopt;
}

bool same_language_family(std::string_view a, std::string_view b) {
    auto script = [](std::string_view id) { return id == "javascript" || id == "typescript"; };
    return a == b || (script(a) && script(b));
}

std::vector<IdeCandidateFile> refactor_candidate_files(const fs::path& root) {
    std::vector<IdeCandidateFile> out;
    const std::string base = root.string();
    walk_workspace(
        root, -1,
        [&](const walk::Entry& e) {
            if (e.depth == 0 || e.kind != walk::Kind::File) return walk::Visit::Continue;
            auto language = language_for_path(fs::path(std::string(e.name)));
            if (!language) return walk::Visit::Continue;
            // Cuts the root and one slash: root "/r" turns "/r/src/a.ts" into "src/a.ts". The root
            // "/" already ends in a slash, so nothing more is cut there.
            std::string rel = e.path.size() > base.size() && e.path.compare(0, base.size(), base) == 0
                                  ? e.path.substr(base.size() + (base.ends_with('/') ? 0 : 1))
                                  : e.path;
            // path keeps the name's own bytes; rel_path is lossy text, which may no longer name
            // the file when those bytes are not UTF-8.
            out.push_back({fs::path(e.path), utf8::lossy(rel), *language});
            return out.size() >= kCandidateFileCap ? walk::Visit::Stop : walk::Visit::Continue;
        },
        [](const walk::Failure&) { return walk::Visit::Continue; });
    return out;
}

}  // namespace qm::ide
