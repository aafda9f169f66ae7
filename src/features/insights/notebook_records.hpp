#pragma once
// The cell list of a notebook comparison (`viz_notebook_diff`). Written only, keys in declaration
// order.
#include <string>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::insights {

// One cell pair: how it changed, the cell's type and its source on either side.
struct NotebookCellDiff {
    std::string kind;
    std::string cell_type;
    std::string source_a;
    std::string source_b;
    bool identical = false;
};

constexpr auto record_fields(const NotebookCellDiff*) {
    using namespace records;
    using R = NotebookCellDiff;
    return record<R>("NotebookCellDiff", req("kind", &R::kind), req("cell_type", &R::cell_type),
                     req("source_a", &R::source_a), req("source_b", &R::source_b), req("identical", &R::identical));
}

// The result of `viz_notebook_diff`.
struct NotebookDiff {
    std::vector<NotebookCellDiff> cells;
    bool identical = false;
};

constexpr auto record_fields(const NotebookDiff*) {
    using namespace records;
    using R = NotebookDiff;
    return record<R>("NotebookDiff", req("cells", &R::cells), req("identical", &R::identical));
}

}  // namespace qm::insights
