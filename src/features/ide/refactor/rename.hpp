#pragma once
// Renaming the identifier under the cursor across the repository without a language server:
// every whole-word, case-sensitive occurrence in the files of the same language family
// ("typescript" and "javascript" count as one), comments and strings included. Two roads share
// the computation: `ide_rename_preview` / `ide_rename_apply`, which recomputes the preview and
// compares the count the user approved, and the "rename_symbol" refactor preview that
// `ide_refactor_apply` takes back. Both applies re-count every file and build every new text
// before the first write, and undo what they wrote when a later write fails.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "features/ide/refactor_records.hpp"
#include "features/ide/rename_records.hpp"

namespace qm::ide {

// The new name without its surrounding Unicode white space. Throws AppError Invalid, tested in
// this order: "new_name must be between 1 and 120 characters" (bytes, after trimming); "new_name
// must keep the $ prefix for variable renames"; "new_name must start with a letter, _, or $";
// "new_name contains characters outside identifier syntax".
std::string validate_new_name(std::string_view symbol, std::string_view new_name);

// The text with every whole-word occurrence of `symbol` replaced by `new_name`, every other
// byte (line ends included) unchanged, and the number replaced. An empty symbol matches nothing.
std::pair<std::string, std::uint32_t> replace_identifier_in_text(std::string_view text, std::string_view symbol,
                                                                 std::string_view new_name);

// The occurrences of the identifier at the 1-based line and column, at most `max_results`
// (absent 200, 0 counts as 1, above 1000 as 1000); `truncated` when one more was found. Throws
// the position's errors (resolve_symbol_position) and validate_new_name's.
IdeRenamePreview build_rename_preview(const std::filesystem::path& root, std::string_view rel_path, std::uint32_t line,
                                      std::uint32_t column, std::string_view new_name,
                                      std::optional<std::uint32_t> max_results);

// The body of `ide_rename_apply` once trust is established: the preview computed again, then
// every listed file rewritten or none. Throws build_rename_preview's errors, Invalid "rename
// preview is truncated, raise max_results before applying", "expected {} rename matches, found
// {}", per file (all checked before the first write) ide_path_kind's errors, "path '{}' is not a
// file", "path '{}' is not an editable UTF-8 file", "path '{}' changed while rename was being
// applied"; then ChangeSet::apply's errors.
IdeRenameApplyResult apply_rename(const std::filesystem::path& root, std::string_view rel_path, std::uint32_t line,
                                  std::uint32_t column, std::string_view new_name,
                                  std::optional<std::uint32_t> max_results,
                                  std::optional<std::uint32_t> expected_matches);

// One preview row of a match: the header "{rel_path}:{line}:{column}" and "-{line}\n+{line with
// its first whole-word occurrence renamed}" (a plain occurrence when the excerpt has none).
IdeRefactorPreviewHunk rename_match_hunk(const IdeSearchMatch& match, std::string_view symbol, std::string_view new_name);
// A match as a usage of kind "reference" from "QVX symbol index".
IdeRefactorUsage rename_match_usage(const IdeSearchMatch& match, std::string_view symbol);

// The rename as a refactor preview of kind "rename_symbol": one "edit" entry per file with at
// most 20 hunks, every match a reference. `with_unsaved_content` adds the warning that the
// preview reads the saved files. Throws build_rename_preview's errors.
IdeRefactorPreview rename_symbol_preview(const std::filesystem::path& root, std::string_view rel_path,
                                         std::uint32_t line, std::uint32_t column, std::string_view new_name,
                                         bool with_unsaved_content, std::optional<std::uint32_t> max_results);

// Applies a "rename_symbol" preview to the files it lists, writing the validated new name.
// Throws Invalid "rename preview is missing symbol" / "... missing new_name", validate_new_name's
// errors, per "edit" file (all checked before the first write) ide_path_kind's errors, "path
// '{}' is not a file", "path '{}' is not an editable UTF-8 file", "path '{}' changed while
// refactor preview was pending"; then ChangeSet::apply's errors.
IdeRefactorApplyResult apply_rename_symbol_preview(const std::filesystem::path& root, const IdeRefactorPreview& preview);

}  // namespace qm::ide
