#pragma once
// Which language a file is, by its name alone, and which files of a repository are worth looking
// at per language: every file of the workspace walk that has a language, at most 2,000.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::ide {

// The language id of a path's file name extension (ASCII letters folded): "typescript",
// "javascript", "rust", "python", "markdown", "go", "ruby", "shell", "php", "css", "html",
// "yaml", "xml", "sql", "text", "json" or "toml"; nothing for any other or no extension (a
// name whose only "." leads it has none).
std::optional<std::string_view> language_for_path(const std::filesystem::path& path);

// "javascript" and "typescript" count as one family; any other id only as itself.
bool same_language_family(std::string_view a, std::string_view b);

struct IdeCandidateFile {
    std::filesystem::path path;  // the root joined with the names below it
    std::string rel_path;        // "/"-joined
    std::string_view language;
};

inline constexpr std::size_t kCandidateFileCap = 2000;

// The files of the workspace walk (links never followed, ignored folders not entered) that have
// a language, in walk order, at most kCandidateFileCap. Never fails: what cannot be read is left
// out.
std::vector<IdeCandidateFile> refactor_candidate_files(const std::filesystem::path& root);

}  // namespace qm::ide
