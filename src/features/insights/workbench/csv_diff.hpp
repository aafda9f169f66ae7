#pragma once
// Two CSV texts compared row by row: the rows of each (quoted cells, a separator of any one
// character), the header rows taken off, and the first 2000 data rows of each side aligned by
// their longest common run of whole rows.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "features/insights/csv_diff_records.hpp"

namespace qm::insights::workbench {

using CsvRow = std::vector<std::string>;

// The rows of a text. Lines end at "\n" (any "\r" before it is dropped); blank lines before the
// first row are skipped, later ones are rows of one empty cell. A double quote switches quoting
// (two inside quotes stand for one); quoting never spans lines. `separator` is one character.
std::vector<CsvRow> parse_csv_rows(std::string_view text, std::string_view separator);

// Never fails. Rows kept are "same"; a replaced row shows as "added" then "removed".
CsvDiffResult csv_diff(std::string_view a, std::string_view b, std::string_view separator, bool header);

// The first character of `delimiter` (a whole UTF-8 sequence), "," when there is none.
std::string csv_separator(const std::optional<std::string>& delimiter);

}  // namespace qm::insights::workbench
