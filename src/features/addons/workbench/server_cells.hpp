#pragma once
// The text forms both server renderers share, read from a value's text as the server sends it;
// each gives none when the text is not of its kind (the renderer then fails the run).
#include <optional>
#include <string>
#include <string_view>

namespace qm::addons::cells {

// Decimal digits of a signed (else unsigned) 64-bit integer, "-" before a negative one.
std::optional<std::string> integer(std::string_view text);
// The shortest digits that read back at single (`single`) or double precision, "inf", "-inf",
// "NaN".
std::optional<std::string> floating(std::string_view text, bool single);
// The JSON value written compactly, its object keys in their order.
std::optional<std::string> compact_json(std::string_view text);
// "YYYY-MM-DD HH:MM:SS" and the fraction of the second without its trailing zeros (none when it
// is zero).
std::optional<std::string> date_time(std::string_view text);
// "YYYY-MM-DD".
bool is_date(std::string_view text);

}  // namespace qm::addons::cells
