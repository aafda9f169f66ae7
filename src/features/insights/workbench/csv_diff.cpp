/*
 * Splits two CSV texts into rows, aligns the data rows by a longest common subsequence and reports
 * each step as same, added or removed. Every row is flattened to one string key first, so the
 * alignment compares whole rows, not cells. The length table is walked from its end, so the steps
 * come out backwards and are reversed before the result is built. Keys and steps index data rows;
 * skip_a and skip_b turn those indices back into positions among the parsed rows.
 */
#include "features/insights/workbench/csv_diff.hpp"

#include <algorithm>
#include <cstdint>

#include "core/platform/utf8.hpp"

namespace qm::insights::workbench {
namespace {

// Bounds the alignment table to 2001 by 2001 entries of four bytes, about 16 MB. Rows past the
// limit are neither compared nor counted.
constexpr std::size_t kMaxRows = 2000;

// Bytes that do not decode count as one character of length 1, so the loop in parse_line still
// moves forward on malformed UTF-8.
std::size_t char_length(std::string_view s, std::size_t i) {
    auto c = utf8::decode_at(s, i);
    return c ? c->length : 1;
}

// Quotes may open anywhere in a cell, and a separator inside them is plain text: a"b,c"d gives the
// one cell ab,cd.
CsvRow parse_line(std::string_view line, std::string_view separator) {
    CsvRow row;
    std::string cell;
    bool quoted = false;
    std::size_t i = 0;
    while (i < line.size()) {
        if (quoted) {
            if (line[i] == '"') {
                if (i + 1 < line.size() && line[i + 1] == '"') {
                    cell += '"';
                    i += 2;
                } else {
                    quoted = false;
                    ++i;
                }
                continue;
            }
        } else if (line[i] == '"') {
            quoted = true;
            ++i;
            continue;
        } else if (!separator.empty() && line.substr(i).starts_with(separator)) {
            row.push_back(std::move(cell));
            cell.clear();
            i += separator.size();
            continue;
        }
        const std::size_t n = char_length(line, i);
        cell.append(line.substr(i, n));
        i += n;
    }
    // The last cell has no separator after it, so "a," gives "a" and an empty cell.
    row.push_back(std::move(cell));
    return row;
}

std::string row_key(const CsvRow& row) {
    std::string key;
    for (std::size_t i = 0; i < row.size(); ++i) {
        // Without a mark between cells, {"ab", "c"} and {"a", "bc"} would share a key.
        if (i) key += '\x1f';
        key += row[i];
    }
    return key;
}

}  // namespace

std::string csv_separator(const std::optional<std::string>& delimiter) {
    if (!delimiter || delimiter->empty()) return ",";
    return delimiter->substr(0, char_length(*delimiter, 0));
}

std::vector<CsvRow> parse_csv_rows(std::string_view text, std::string_view separator) {
    std::vector<CsvRow> rows;
    while (true) {
        const std::size_t nl = text.find('\n');
        std::string_view piece = text.substr(0, nl);
        while (piece.ends_with('\r')) piece.remove_suffix(1);
        if (piece.empty()) {
            // A final newline leaves an empty last piece, so "x\n" gives the row x and then a row
            // of one empty cell.
            if (!rows.empty()) rows.push_back(CsvRow{""});
        } else {
            rows.push_back(parse_line(piece, separator));
        }
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return rows;
}

CsvDiffResult csv_diff(std::string_view a, std::string_view b, std::string_view separator, bool header) {
    std::vector<CsvRow> rows_a = parse_csv_rows(a, separator);
    std::vector<CsvRow> rows_b = parse_csv_rows(b, separator);
    CsvDiffResult result;
    std::size_t skip_a = 0, skip_b = 0;
    if (header) {
        if (!rows_a.empty()) result.headers_a = rows_a.front(), skip_a = 1;
        if (!rows_b.empty()) result.headers_b = rows_b.front(), skip_b = 1;
    }
    // The skip is 1 only where a row exists, so the unsigned subtraction cannot wrap.
    const std::size_t n = std::min(kMaxRows, rows_a.size() - skip_a);
    const std::size_t m = std::min(kMaxRows, rows_b.size() - skip_b);
    std::vector<std::string> keys_a(n), keys_b(m);
    for (std::size_t i = 0; i < n; ++i) keys_a[i] = row_key(rows_a[skip_a + i]);
    for (std::size_t j = 0; j < m; ++j) keys_b[j] = row_key(rows_b[skip_b + j]);

    // L[i][j]: the longest common run of rows of the first i rows of a and the first j of b.
    const std::size_t width = m + 1;
    // Row 0 and column 0 stand for an empty prefix and stay 0, so the fill can read i - 1 and j -
    // 1 without a bounds test.
    std::vector<std::uint32_t> table((n + 1) * width, 0);
    auto L = [&](std::size_t i, std::size_t j) -> std::uint32_t& { return table[i * width + j]; };
    if (n && m)
        for (std::size_t i = 1; i <= n; ++i)
            for (std::size_t j = 1; j <= m; ++j)
                L(i, j) = keys_a[i - 1] == keys_b[j - 1] ? L(i - 1, j - 1) + 1 : std::max(L(i - 1, j), L(i, j - 1));

    struct Step {
        char kind;  // 's', 'a', 'r'
        std::size_t left, right;
    };
    std::vector<Step> steps;
    std::size_t i = n, j = m;
    while (i > 0 && j > 0) {
        if (keys_a[i - 1] == keys_b[j - 1]) {
            steps.push_back({'s', i - 1, j - 1});
            --i, --j;
        } else if (L(i - 1, j) < L(i, j - 1)) {
            steps.push_back({'a', 0, j - 1});
            --j;
        } else {
            // A tie lands here too. For a = {x} and b = {y} the walk pushes removed, then added,
            // and the reversal puts added first.
            steps.push_back({'r', i - 1, 0});
            --i;
        }
    }
    // Once one side is used up, the rest of the other has no partner; at most one of these two
    // loops does any work.
    for (; i > 0; --i) steps.push_back({'r', i - 1, 0});
    for (; j > 0; --j) steps.push_back({'a', 0, j - 1});
    std::reverse(steps.begin(), steps.end());

    result.rows.reserve(steps.size());
    for (const Step& s : steps) {
        CsvRowDiff row;
        if (s.kind == 's') {
            row.kind = "same";
            row.left_index = static_cast<std::uint32_t>(s.left);
            row.right_index = static_cast<std::uint32_t>(s.right);
            row.cells_a = rows_a[skip_a + s.left];
            row.cells_b = rows_b[skip_b + s.right];
            row.cell_changes.assign(row.cells_a.size(), false);
            ++result.unchanged;
        } else if (s.kind == 'a') {
            row.kind = "added";
            row.right_index = static_cast<std::uint32_t>(s.right);
            row.cells_b = rows_b[skip_b + s.right];
            row.cell_changes.assign(row.cells_b.size(), true);
            ++result.added;
        } else {
            row.kind = "removed";
            row.left_index = static_cast<std::uint32_t>(s.left);
            row.cells_a = rows_a[skip_a + s.left];
            row.cell_changes.assign(row.cells_a.size(), true);
            ++result.removed;
        }
        result.rows.push_back(std::move(row));
    }
    return result;
}

}  // namespace qm::insights::workbench
