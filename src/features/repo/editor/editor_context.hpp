#pragma once
// The rest of the editor's Git view: the blame of a line range, the file's history, and the
// summary shown when a file is opened.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "features/repo/editor/editor_records.hpp"

namespace qm::repo {

inline constexpr std::uint32_t kInlineBlameMaxLines = 500;
inline constexpr std::uint32_t kEditorHistoryDefaultLimit = 40;
inline constexpr std::uint32_t kEditorHistoryMaxLimit = 200;
inline constexpr std::uint32_t kContextHistoryLimit = 8;
inline constexpr std::size_t kContextMaxTags = 20;
inline constexpr std::string_view kNoUpstreamNote = "No upstream branch detected";

// The blame of the file at `revspec` (trimmed; blank or none means HEAD) from `start_line` (none
// or 0: line 1) to `end_line` (none: the end; never before the first line), at most 500 lines
// (`truncated` when more qualify). The request's start and end are echoed as received.
// Throws blame_file's AppError.
IdeGitInlineBlame inline_blame_lines(const std::filesystem::path& repo, const std::string& rel_path,
                                     std::optional<std::uint32_t> start_line, std::optional<std::uint32_t> end_line,
                                     const std::optional<std::string>& revspec);

// The commits that touched the file, newest first: at most `limit` (none: 40; capped at 200; 0
// gives none). `follow_renames` is only reported back. `truncated` when the limit was reached.
// Throws file_history_walk's AppError.
IdeGitFileHistory editor_file_history(const std::filesystem::path& repo, const std::string& rel_path,
                                      std::optional<std::uint32_t> limit, bool follow_renames);

// Branch, upstream and their distance; the file's status; the targets to pick from (HEAD,
// Worktree, Index, every local branch, the first 20 tags); the changed lines against HEAD; the
// blame of `cursor_line` at HEAD; the 8 newest commits of the file; notes. `content` is accepted
// and not used. Parts that cannot be read are null (or empty); only the repository, the
// branches, the tags and the distance fail the call.
// Throws AppError Git.
IdeGitEditorContext build_editor_context(const std::filesystem::path& repo, const std::string& rel_path,
                                         const std::optional<std::string>& content,
                                         std::optional<std::uint32_t> cursor_line);

}  // namespace qm::repo
