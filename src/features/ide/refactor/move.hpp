#pragma once
// Moving a file or folder inside the repository together with the relative imports that point
// at a moved file. The rewriting is a line scanner for quoted relative specifiers in
// import-like lines (import and export statements, from clauses, require, include and dynamic
// import calls), the same for every language; it does not parse. The apply computes the preview
// again from the current tree, builds every rewritten file, then moves and rewrites, undoing all
// of it when a step fails.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "features/ide/refactor_records.hpp"

namespace qm::ide {

// One specifier to rewrite in an importing file. Replacing the bytes [start, end) of the file's
// text by `new_specifier` gives the file with that import rewritten.
struct ImportRewriteEdit {
    std::string new_specifier;
    std::string old_line;  // the whole line, without its line end
    std::string new_line;  // the line with only this specifier replaced
    std::size_t start = 0;  // first byte of the specifier, just after the opening quote
    std::size_t end = 0;    // the closing quote
    std::uint32_t line = 0;
    std::uint32_t column = 0;  // 1 plus the characters before the specifier
};

// The path without one known source extension (".tsx", ".ts", ".jsx", ".js", ".mjs", ".cjs",
// ".php", ".rs", ".py", ".json", ".jsonc", ".css", ".scss", ".sass", ".less", ".html", ".htm"),
// else unchanged; byte-exact.
std::string strip_source_extension(std::string_view path);

// The relative specifiers of `text` (the file at `file_path`) that name the moved file at
// `source` (with or without a known extension), rewritten to reach `destination` from the
// file's folder, in text order. Never fails; an empty list means nothing changes.
std::vector<ImportRewriteEdit> rewrite_imports_for_move(std::string_view file_path, std::string_view text,
                                                        std::string_view source, std::string_view source_stem,
                                                        std::string_view destination);

// The rows of a rewrite: a one-line hunk "{file}:{line}:{column}" with "-{old}\n+{new}", and a
// usage of kind "import" from "QVX import rewriter" whose symbol is the moved file's path.
IdeRefactorPreviewHunk import_rewrite_hunk(const ImportRewriteEdit& edit, std::string_view file_path);
IdeRefactorUsage import_rewrite_usage(const ImportRewriteEdit& edit, std::string_view file_path,
                                      std::string_view source_path);

// The preview of kind "move_file": the move entry, then (with `update_imports`, for a file) one
// "edit" entry per importing file, at most `max_results` rewrites (absent 200, 0 counts as 1,
// above 1000 as 1000; reaching it marks the preview truncated). A destination that exists,
// lacks its parent folder, lies inside the moved folder or inside a folder the IDE keeps for
// itself (".git", ".qvx", ".qvx-trash") is a blocker. Throws the path gate's errors for the
// source (ide_path_kind, which refuses those folders too) and the destination
// (normalize_rel_path, reject_symlink_path).
IdeRefactorPreview move_file_refactor_preview(const std::filesystem::path& root, std::string_view from,
                                              std::string_view to, bool update_imports,
                                              std::optional<std::uint32_t> max_results);

// The text with every edit's range replaced, worked from the end of the text. Throws AppError
// Invalid "refactor text edits overlap or exceed the file" (also for a range that cuts a
// character).
std::string apply_text_edits(std::string_view text, std::vector<ImportRewriteEdit> edits);

// Applies a "move_file" preview: computed again with the received choice of import updating and
// the default limit, then moved and rewritten as a whole. Throws, before anything changes,
// Invalid "move preview is missing rel_path" / "... target_rel_path", the fresh preview's errors,
// "expected {} refactor edits, found {}", "expected {} refactor references, found {}", "refactor
// has blockers: {}", "refactor preview is truncated, raise max_results before applying", per
// importing file "path '{}' is not an editable UTF-8 file", "path '{}' imports changed while
// refactor preview was pending" and apply_text_edits' refusal; then ChangeSet::apply's errors.
IdeRefactorApplyResult apply_move_file_preview(const std::filesystem::path& root, const IdeRefactorPreview& preview,
                                               std::optional<std::uint32_t> expected_edits,
                                               std::optional<std::uint32_t> expected_references);

}  // namespace qm::ide
