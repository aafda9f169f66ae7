#pragma once
// Deleting a file or folder only when nothing in the repository seems to refer to it: the
// source files are scanned for its path, its name and the names it declares, every hit is a
// reference and any reference blocks the delete. The delete itself moves the path into the
// quarantine folder ".qvx-trash" at the root; nothing is erased.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "features/ide/path_gate.hpp"
#include "features/ide/refactor_records.hpp"

namespace qm::ide {

// What the scan looks for: the path, the path without its source extension, its name, the name
// up to its last "." (when that "." is not the first character) and, for a source file, the
// names of its first 200 declarations (read through the folder the path gate held for `entry`);
// only terms of 3 to 160 bytes, sorted and unique.
std::vector<std::string> safe_delete_terms(const ResolvedRepoEntry& entry);

// The preview of kind "safe_delete": one "delete" entry, the references found outside the path
// (at most `max_results`: absent 200, 0 counts as 1, above 1000 as 1000), the blockers "{}
// reference{} found" and, when the limit was reached, "reference scan was truncated". Throws
// ide_path_kind's errors.
IdeRefactorPreview safe_delete_preview(const std::filesystem::path& root, std::string_view rel_path,
                                       std::optional<std::uint32_t> max_results);

// Applies a "safe_delete" preview: the scan is made again and must still be clean, then the path
// is quarantined. Throws Invalid "safe delete preview is missing rel_path", the fresh preview's
// errors, "expected {} refactor edits, found {}", "expected {} refactor references, found {}",
// "safe delete blocked: {}"; Io when the quarantine folder cannot be made or the rename fails,
// with nothing moved.
IdeRefactorApplyResult apply_safe_delete_preview(const std::filesystem::path& root, const IdeRefactorPreview& preview,
                                                 std::optional<std::uint32_t> expected_references);

}  // namespace qm::ide
