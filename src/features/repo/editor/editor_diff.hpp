#pragma once
// The open file's diff against a target, from the `git` executable, and its parse into changed
// lines and hunks.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "features/repo/editor/editor_records.hpp"

namespace qm::repo {

inline constexpr std::size_t kEditorDiffMaxBytes = 1048576;
inline constexpr std::size_t kEditorStderrMaxBytes = 65536;
inline constexpr std::uint32_t kEditorMaxContextLines = 200;

// The environment of the editor's own `git` children (diff, apply): the program's environment
// with prompts and optional index locks switched off; no editor variables and no credential
// options.
std::map<std::string, std::optional<std::string>> editor_git_env();

// `git diff [-U<n>] --no-ext-diff --no-textconv --no-color <by kind> -- <rel_path>` in `repo`,
// where the kind adds nothing ("worktree"), "--cached" ("index") or the revspec (every other
// kind; "HEAD" when none). `context_lines` is capped at 200. Git's failure is a result (its exit code and standard
// error), not an error. Output is cut at kEditorDiffMaxBytes (`truncated`) and standard error at
// kEditorStderrMaxBytes, at character boundaries.
// Throws AppError: Io when Git cannot be started or waited for; Invalid when the revspec starts
// with "-", which Git would read as an option.
IdeGitTargetDiff git_diff_for_target(const std::filesystem::path& repo, const std::string& rel_path,
                                     const IdeGitDiffTarget& target, std::optional<std::uint32_t> context_lines);

// The same diff with three context lines, parsed (parse_diff_text). Throws git_diff_for_target's
// errors.
IdeGitChangedLines parse_diff_hunks(const std::filesystem::path& repo, const std::string& rel_path,
                                    const IdeGitDiffTarget& target);

// One diff text parsed into hunks and changed lines: "+" lines are "added" (the first as many as
// the hunk deletes become "modified"), "-" lines "deleted" at their position in the new file,
// context lines advance both counters. "@@" lines whose ranges are not valid start no hunk.
// Only `lines`, `hunks`, `additions` and `deletions` of the result are filled.
IdeGitChangedLines parse_diff_text(const std::string& rel_path, std::string_view diff);

// A hunk header's range without its sign: "start,count" or "start" (count 1); each part an
// unsigned 32-bit decimal number with an optional leading "+".
struct HunkRange {
    std::uint32_t start = 0;
    std::uint32_t count = 0;
    bool operator==(const HunkRange&) const = default;
};
std::optional<HunkRange> parse_hunk_range(std::string_view text);

// The old and new ranges of a "@@ -a,b +c,d @@" line; nothing when it is not a valid header.
std::optional<std::pair<HunkRange, HunkRange>> parse_hunk_header(std::string_view line);

// True when the diff text marks a binary change.
bool diff_is_binary(std::string_view diff);

}  // namespace qm::repo
