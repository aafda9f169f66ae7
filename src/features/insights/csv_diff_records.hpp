#pragma once
// The workbench's CSV comparison (`viz_csv_diff`): both header rows, the aligned data rows with
// one change flag per cell, and the counts per kind. Written only; keys in declaration order, a
// side's absent row index written as null.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::insights {

// One aligned row. Kind is text rather than a keyword: "same", "added", "removed", and
// "modified" should replaced rows ever be paired.
struct CsvRowDiff {
    std::string kind;
    std::optional<std::uint32_t> left_index;   // among the first text's data rows; none for "added"
    std::optional<std::uint32_t> right_index;  // among the second text's data rows; none for "removed"
    std::vector<std::string> cells_a;
    std::vector<std::string> cells_b;
    std::vector<bool> cell_changes;  // one flag per cell of the row the kind names
};

constexpr auto record_fields(const CsvRowDiff*) {
    using namespace records;
    using R = CsvRowDiff;
    return record<R>("CsvRowDiff", req("kind", &R::kind), opt("left_index", &R::left_index),
                     opt("right_index", &R::right_index), req("cells_a", &R::cells_a), req("cells_b", &R::cells_b),
                     req("cell_changes", &R::cell_changes));
}

struct CsvDiffResult {
    std::vector<std::string> headers_a;  // empty without the header flag or without a first row
    std::vector<std::string> headers_b;
    std::vector<CsvRowDiff> rows;
    std::uint32_t added = 0;
    std::uint32_t removed = 0;
    std::uint32_t modified = 0;
    std::uint32_t unchanged = 0;
};

constexpr auto record_fields(const CsvDiffResult*) {
    using namespace records;
    using R = CsvDiffResult;
    return record<R>("CsvDiffResult", req("headers_a", &R::headers_a), req("headers_b", &R::headers_b),
                     req("rows", &R::rows), req("added", &R::added), req("removed", &R::removed),
                     req("modified", &R::modified), req("unchanged", &R::unchanged));
}

}  // namespace qm::insights
