#pragma once
// An AI-written patch for one repository, reviewed before it is applied. The preview checks every
// file section against the file as it is now and records each reason it cannot apply as a
// blocker instead of failing; it carries the patch itself, its SHA-256 and an apply token bound
// to both and to the repository. The apply trusts nothing of the record that came back through
// the front end: it checks the hash and the token, builds the preview again from the patch and
// requires the same token and no blocker, builds every new text, and only then writes, all of it
// or (when a write fails) none. Deleting, renaming and moving files through a patch is refused;
// nothing is written under ".git", ".qvx" or ".qvx-trash".
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "features/ide/patch/ai_patch.hpp"
#include "features/ide/refactor_records.hpp"

namespace qm::ide {

// The repository-relative path a section writes: its new path. Throws AppError Invalid "AI
// patch deletes files, which is not supported yet" (no new path) or "AI patch renames or moves
// files, which is not supported yet" (an old path that differs). Reads nothing.
std::string ai_patch_target_path(const AiPatchFile& file);

// The preview of kind "multi_file" of the diff in an assistant's text (title absent: "AI
// patch"). Throws extract_ai_patch_text's and parse_ai_patch's errors, Invalid "AI patch
// contains no unified diff files", reject_symlink_path's refusal of a target that escapes the
// repository or is a link, and the Io error of reading an existing file.
IdeRefactorPreview build_ai_patch_preview(const std::filesystem::path& root, std::string_view diff,
                                          std::optional<std::string> title, std::optional<std::string> summary);

// Applies an approved AI patch preview. Throws, before anything is written: Invalid "multi-file
// apply requires an approved preview source", "multi-file apply only accepts AI patch
// previews", "AI patch preview is missing patch text", "... is missing patch hash", "AI patch
// preview hash does not match patch text", "AI patch preview token is missing or invalid",
// build_ai_patch_preview's errors, "expected {} refactor edits, found {}", "AI patch preview token
// does not match current preview", "AI patch has blockers: {}" (a file that does not fit the
// patch is one of the fresh preview's blockers); then ChangeSet::apply's errors after
// everything written was undone. What is written is what the fresh preview checked.
IdeRefactorApplyResult apply_ai_patch_preview(const std::filesystem::path& root, const IdeRefactorPreview& preview,
                                              std::optional<std::uint32_t> expected_edits);

}  // namespace qm::ide
