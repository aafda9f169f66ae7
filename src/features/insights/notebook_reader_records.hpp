#pragma once
// What the notebook comparison reads of a Jupyter notebook (".ipynb", JSON): the list of cells
// and, of each cell, its kind and its source. Everything else (metadata, outputs, execution
// counts, identifiers, attachments) is passed over, however deeply nested.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/records/fields.hpp"

namespace qm::insights {

struct Cell {
    std::string cell_type;   // any text
    nlohmann::json source;   // kept as the document holds it: a string, an array of strings, ...

    bool operator==(const Cell&) const = default;
};

constexpr auto record_fields(const Cell*) {
    using namespace records;
    return record<Cell>("Cell", def("cell_type", &Cell::cell_type), def("source", &Cell::source));
}

// A notebook without `cells` (an older format keeps them elsewhere) reads as one without cells.
struct Notebook {
    std::vector<Cell> cells;

    bool operator==(const Notebook&) const = default;
};

constexpr auto record_fields(const Notebook*) {
    using namespace records;
    return record<Notebook>("Notebook", def("cells", &Notebook::cells));
}

// The comparison's failure text for a version that does not read.
inline constexpr const char* kNotNotebookText = "not a valid .ipynb document: {}";

}  // namespace qm::insights
