/*
 * Turns a server's text for a number, JSON value or date into one display form. Each function
 * checks the whole text and gives none on any leftover, so a malformed value is not shown in part.
 */
#include "features/addons/workbench/server_cells.hpp"

#include <cctype>
#include <charconv>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "features/addons/workbench/sqlite_query.hpp"

namespace qm::addons::cells {

namespace {

// The size is checked first, so callers may ask past the end. A count of zero succeeds.
bool digits_at(std::string_view text, std::size_t at, std::size_t count) {
    if (text.size() < at + count) return false;
    for (std::size_t i = at; i < at + count; ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

// Input with trailing characters, such as "12x", is refused, as is a number out of range for T.
template <class T>
bool parses_whole(std::string_view text, T& out) {
    const auto done = std::from_chars(text.data(), text.data() + text.size(), out);
    return done.ec == std::errc() && done.ptr == text.data() + text.size();
}

}  // namespace

std::optional<std::string> integer(std::string_view text) {
    // 18446744073709551615 overflows the signed type and is then read as unsigned. Writing the
    // number anew drops leading zeros.
    if (std::int64_t s = 0; parses_whole(text, s)) return std::to_string(s);
    if (std::uint64_t u = 0; parses_whole(text, u)) return std::to_string(u);
    return std::nullopt;
}

std::optional<std::string> floating(std::string_view text, bool single) {
    if (text.empty() || text.front() == '+') return std::nullopt;
    if (single) {
        // Parsed at the column's own precision: the float nearest 0.1, widened to double, would
        // read 0.10000000149011612.
        float f = 0;
        if (!parses_whole(text, f)) return std::nullopt;
        return format_float_cell(f);
    }
    double d = 0;
    if (!parses_whole(text, d)) return std::nullopt;
    return format_float_cell(d);
}

std::optional<std::string> compact_json(std::string_view text) {
    auto value = nlohmann::ordered_json::parse(text, nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Checks the shape only, so MySQL's 0000-00-00 passes.
bool is_date(std::string_view text) {
    return text.size() == 10 && digits_at(text, 0, 4) && text[4] == '-' && digits_at(text, 5, 2) && text[7] == '-' &&
           digits_at(text, 8, 2);
}

std::optional<std::string> date_time(std::string_view text) {
    if (text.size() < 19 || !is_date(text.substr(0, 10)) || text[10] != ' ' || !digits_at(text, 11, 2) ||
        text[13] != ':' || !digits_at(text, 14, 2) || text[16] != ':' || !digits_at(text, 17, 2))
        return std::nullopt;
    std::string out(text.substr(0, 19));
    if (text.size() == 19) return out;
    // The last test refuses a bare trailing point, for which digits_at has no digits to check. A
    // fraction of .120 becomes .12, and .000 disappears.
    if (text[19] != '.' || !digits_at(text, 20, text.size() - 20) || text.size() == 20) return std::nullopt;
    std::string_view fraction = text.substr(20);
    while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
    if (!fraction.empty()) out.append(".").append(fraction);
    return out;
}

}  // namespace qm::addons::cells
