#pragma once
// A unified diff as an AI assistant writes it, often inside a Markdown code fence with prose
// around it: the diff picked out of the text, cut into file sections and hunks, and the hunks of
// one file applied to that file's text under strict checks. Lenient about what surrounds a diff
// (prose, fences, "diff --git" and "index" lines), strict inside a hunk: every hunk must fit the
// text exactly where it says, with no fuzz and no offset, or the whole application fails with a
// message naming the line. Nothing here touches the file system.
//
// Every failure is AppError Invalid with the message quoted.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::ide {

struct AiPatchLine {
    enum class Kind { Context, Added, Removed };
    Kind kind = Kind::Context;
    std::string text;  // without its first character
};

struct AiPatchHunk {
    std::string header;  // the whole "@@" line as written
    std::vector<AiPatchLine> lines;
    std::uint32_t old_start = 0;
    std::uint32_t old_count = 0;
    std::uint32_t new_start = 0;
    std::uint32_t new_count = 0;

    std::uint32_t additions() const;
    std::uint32_t deletions() const;
};

// One file section: "--- " and "+++ " lines and the hunks after them.
struct AiPatchFile {
    std::vector<AiPatchHunk> hunks;
    std::vector<std::string> messages;  // "AI patch file has no hunks"
    std::optional<std::string> old_path;  // none for "/dev/null"
    std::optional<std::string> new_path;
};

// The diff in an assistant's text: "\r\n" read as "\n"; the first fenced block when it holds
// "@@", else the whole text; trimmed at both ends. Throws "AI patch must contain a unified diff
// hunk" when neither holds "@@".
std::string extract_ai_patch_text(std::string_view raw);

// The file sections of a patch text, in order (none when it has no "--- " line). Throws "AI
// patch file header is missing +++ path", "invalid AI patch hunk header '{}'", "AI patch hunk is
// missing old range" / "new range", parse_hunk_range's errors and "AI patch hunk has invalid line
// '{}'".
std::vector<AiPatchFile> parse_ai_patch(std::string_view patch);

// The path of a "--- " or "+++ " line (the text after those four characters): its first word,
// quotes and one "a/" or "b/" prefix removed, "\" read as "/"; none for "/dev/null" or nothing.
std::optional<std::string> parse_patch_header_path(std::string_view text);

// "-3,2" or "+3" (count 1) with its sign. Throws "AI patch hunk range '{}' is invalid", "AI
// patch range '{}' has no start", "AI patch range '{}' has bad count".
std::pair<std::uint32_t, std::uint32_t> parse_hunk_range(std::string_view token, char sign);

// The text with the hunks applied, from the last hunk in the file up, so no change shifts the
// lines a hunk above it names. Keeps the text's line ending ("\r\n" when it holds one anywhere)
// and whether it ended with one. Throws "AI patch hunk old count mismatch at line {}", "... new
// count mismatch at line {}", "AI patch hunk range starts outside the file at line {}", "AI patch
// hunk context no longer matches at line {}".
std::string apply_patch_hunks(std::string_view text, const std::vector<AiPatchHunk>& hunks);

// The header, then per line "\n", its marker (" ", "+", "-") and its text; no final newline.
std::string render_patch_hunk(const AiPatchHunk& hunk);

// The added plus removed lines of all the hunks; context lines do not count.
std::uint32_t count_patch_line_edits(const std::vector<AiPatchHunk>& hunks);

}  // namespace qm::ide
