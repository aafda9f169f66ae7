#pragma once
// The code an editor AI request is about: the repository root (links resolved), the file named
// relative to it (the one rule for every such path: no "..", nothing inside ".git", and once links
// are resolved still inside the root), read as capped UTF-8 text, the selection cut out of it by
// line and column, the numbered lines around it, and the file's language. Reads only.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "features/ai/ide/ide_ai_request_records.hpp"

namespace qm::ai {

inline constexpr std::uint64_t kIdeAiFileLimit = 262144;
inline constexpr std::size_t kIdeAiBinaryProbe = 8192;
inline constexpr std::uint32_t kIdeAiSelectionMargin = 12;
inline constexpr std::uint32_t kIdeAiDiagnosticMargin = 18;
inline constexpr std::size_t kIdeAiSelectionChars = 24000;
inline constexpr std::size_t kIdeAiContextChars = 48000;
inline constexpr std::string_view kIdeAiCutMark = "\n[truncated]";

struct IdeAiSelectionContext {
    std::string repo_path;  // the canonical root as text
    std::string rel_path;   // normalised
    std::string language;
    std::string selection;  // never blank
    std::string context;    // the numbered window

    bool operator==(const IdeAiSelectionContext&) const = default;
};

// The canonical root of a working tree. Throws AppError Io (the path cannot be resolved),
// Invalid "{} is not a directory" or "{} is not a git repo" with the path as sent.
std::filesystem::path canonical_git_repo_path(std::string_view repo_path);

// The canonical root as the results and prompts show it (ill-formed bytes replaced).
std::string repo_root_text(const std::filesystem::path& root);

// Plain components joined by "/" ("\" read as "/", "." parts and repeated "/" dropped). Throws
// AppError Invalid: "rel_path is required", "absolute rel_path is not allowed", "invalid
// rel_path: {}" (a ".." part, the path as passed) or "rel_path cannot target .git" (any case);
// the leftmost offending part decides.
std::string normalize_ide_ai_rel_path(std::string_view rel_path);

// The text of the regular file `rel` (normalised) below `root`: nothing when it is missing, not a
// regular file, over kIdeAiFileLimit bytes, has a NUL among its first 8192 bytes or is not UTF-8
// (a leading byte order mark is dropped). A FIFO or device is refused without being waited on.
// Throws AppError Invalid "invalid rel_path: {}" (holding `shown_rel`) when the resolved file lies
// outside the root, Io when the file cannot be read.
std::optional<std::string> read_text_file_capped(const std::filesystem::path& root, std::string_view rel,
                                                 std::string_view shown_rel);

// The part of a line between two 1-based character columns, the end exclusive; clamped to the
// line, empty when end <= start.
std::string_view slice_line_columns(std::string_view line, std::uint32_t start_column, std::uint32_t end_column);

// The lines first - margin (at least 1) through last + margin, each "%5u: line\n".
std::string ide_ai_context_window(std::string_view text, std::uint32_t first, std::uint32_t last,
                                  std::uint32_t margin);

// The language of a file name by its extension (ASCII case ignored), "text" when unknown.
std::string_view ide_ai_language_for(std::string_view rel_path);

// The request's language trimmed when not blank, else the file name's.
std::string ide_ai_language(const std::optional<std::string>& requested, std::string_view rel_path);

// The selection of a request: `selected_text` as sent when not blank, else the range cut out of
// the file's text (empty when the range does not fit the file).
std::string ide_ai_selection(std::string_view text, const IdeAiTextRange& range,
                             const std::optional<std::string>& selected_text);

// Root, path, file, selection (Invalid "selection is empty" when blank), window and language of a
// selection request. Throws the AppErrors above, and Invalid "file '{}' is not readable UTF-8
// text" (the normalised path) for a file read gives nothing for. Blocking.
IdeAiSelectionContext build_ide_ai_selection_context(std::string_view repo_path, std::string_view rel_path,
                                                     const IdeAiTextRange& range,
                                                     const std::optional<std::string>& selected_text,
                                                     const std::optional<std::string>& language);

// The text when it has at most `limit` characters, else its first `limit` followed by
// kIdeAiCutMark.
std::string truncate_chars_marked(std::string_view text, std::size_t limit);

}  // namespace qm::ai
