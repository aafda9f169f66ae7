#pragma once
// Two versions of a notebook compared cell by cell (by position): each cell unchanged, modified,
// added or removed, with its source on either side. Outputs and metadata play no part.
#include <expected>
#include <string>
#include <string_view>

#include "features/insights/notebook_reader_records.hpp"
#include "features/insights/notebook_records.hpp"

namespace qm::insights::charts {

// The cells of a notebook text, or "not a valid .ipynb document: {}" with the reader's message.
std::expected<Notebook, std::string> parse_notebook(std::string_view text);

// A string source as it is, an array's strings joined, anything else empty.
std::string cell_source_text(const nlohmann::json& source);

// `a` the older text, `b` the newer; the failure text of the first that does not read.
std::expected<NotebookDiff, std::string> notebook_diff(std::string_view a, std::string_view b);

}  // namespace qm::insights::charts
