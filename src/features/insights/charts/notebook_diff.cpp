/*
 * Compares two notebooks cell by cell, by position and not by best match. Both texts must parse
 * before any cell is compared, and the first failure is returned as text. With cells p, q before
 * and n, p, q after, the result is two modified cells and one added.
 */
#include "features/insights/charts/notebook_diff.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/records/record.hpp"

namespace qm::insights::charts {

std::expected<Notebook, std::string> parse_notebook(std::string_view text) {
    try {
        return records::from_json<Notebook>(text);
    } catch (const records::ReadError& e) {
        // fmt::runtime moves the check of the format text to run time, where a malformed one
        // throws fmt::format_error.
        return std::unexpected(fmt::format(fmt::runtime(kNotNotebookText), e.message()));
    }
}

std::string cell_source_text(const nlohmann::json& source) {
    if (source.is_string()) return source.get<std::string>();
    // Parts are joined without a separator, so the array "a\n", "b" equals the single string
    // "a\nb". Other kinds of value give empty text.
    std::string out;
    if (source.is_array())
        for (const auto& part : source)
            if (part.is_string()) out += part.get_ref<const std::string&>();
    return out;
}

std::expected<NotebookDiff, std::string> notebook_diff(std::string_view a, std::string_view b) {
    auto old_nb = parse_notebook(a);
    if (!old_nb) return std::unexpected(old_nb.error());
    auto new_nb = parse_notebook(b);
    if (!new_nb) return std::unexpected(new_nb.error());
    NotebookDiff diff;
    const auto& x = old_nb->cells;
    const auto& y = new_nb->cells;
    for (std::size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
        NotebookCellDiff d;
        if (i < x.size() && i < y.size()) {
            d.source_a = cell_source_text(x[i].source);
            d.source_b = cell_source_text(y[i].source);
            const bool same_type = x[i].cell_type == y[i].cell_type;
            // A changed type alone makes a cell modified, even with equal source.
            d.identical = same_type && d.source_a == d.source_b;
            d.kind = d.identical ? "unchanged" : "modified";
            d.cell_type = same_type ? x[i].cell_type : x[i].cell_type + " -> " + y[i].cell_type;
        } else if (i < x.size()) {
            d.kind = "removed";
            d.cell_type = x[i].cell_type;
            d.source_a = cell_source_text(x[i].source);
        } else {
            d.kind = "added";
            d.cell_type = y[i].cell_type;
            d.source_b = cell_source_text(y[i].source);
        }
        diff.cells.push_back(std::move(d));
    }
    // Two notebooks without cells are identical, as all_of is true for an empty list.
    diff.identical = std::ranges::all_of(diff.cells, [](const NotebookCellDiff& d) { return d.identical; });
    return diff;
}

}  // namespace qm::insights::charts
