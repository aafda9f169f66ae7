#pragma once
// Repository-wide literal replacement in two steps: a preview of every match with its line before
// and after, and an apply that computes the preview again from the same arguments, refuses when it
// is incomplete or its count differs from the one the user approved, and then rewrites the files.
// Every new text is built (each file re-read and re-counted) before the first write, and a failed
// write puts back the files already rewritten, so an apply changes all of them or none.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "features/ide/replace_records.hpp"

namespace qm::ide {

// `text` with every match of find_match_offsets replaced literally by `replacement`, and the
// number replaced. A replacement holding the query does not cascade.
std::pair<std::string, std::uint32_t> replace_all_matches(std::string_view text, std::string_view query,
                                                          std::string_view replacement, bool case_sensitive);

// Throws AppError Invalid "replace query is required" or "replace query contains a null byte",
// or Io when a text file of the walk cannot be read.
IdeReplacePreview search_replace_preview(const std::filesystem::path& root, std::string_view query,
                                         std::string_view replacement, bool case_sensitive,
                                         std::optional<std::uint32_t> max_results);

// Throws search_replace_preview's errors; Invalid "replace preview is truncated, raise
// max_results before applying", "expected {} matches, found {}", and per file (checked for all
// before anything is written) ide_path_kind's refusals, "path '{}' is not a file", "path '{}'
// is not an editable UTF-8 file", "path '{}' changed while replace was being applied"; a write's
// error after the files written before it were put back, or Other naming those that could not
// be.
IdeReplaceApplyResult apply_search_replace(const std::filesystem::path& root, std::string_view query,
                                           std::string_view replacement, bool case_sensitive,
                                           std::optional<std::uint32_t> max_results,
                                           std::optional<std::uint32_t> expected_matches);

}  // namespace qm::ide
