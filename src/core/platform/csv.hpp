#pragma once
// Cells of the CSV files the program writes for people to open in a spreadsheet.
#include <string>
#include <string_view>

namespace qm::csv {

// The text with an apostrophe in front when a spreadsheet would take it for a formula (it begins
// with "=", "+", "-", "@", a tab or a carriage return): the spreadsheet then shows it as text and
// runs nothing. Any other text as it is.
inline std::string spreadsheet_text(std::string_view text) {
    std::string cell;
    if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos) cell = "'";
    cell.append(text);
    return cell;
}

// The text inside double quotes, each double quote in it doubled (RFC 4180).
inline std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

}  // namespace qm::csv
