/*
 * Cuts git's output into lines and fields and turns counts and time stamps into numbers. The line
 * and field cutters return views into the caller's text, which must outlive them. Malformed
 * numbers and times come back as nullopt, while an option-like revision throws.
 */
#include "features/analytics/git_text.hpp"

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/time_text.hpp"
#include "core/platform/utf8.hpp"
#include "git/runner.hpp"

namespace qm::analytics {

std::vector<std::string_view> output_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        // For a last line without a line feed this lands one past the end, which ends the loop.
        // "a\n\nb" gives "a", "" and "b".
        pos = end + 1;
    }
    return lines;
}

std::optional<std::uint64_t> parse_plus_decimal(std::string_view text, std::uint64_t max) {
    if (text.starts_with('+')) text.remove_prefix(1);
    // Checked after the sign is removed, so a lone "+" is refused too.
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so value cannot overflow. With max 255 and value 25, digit 5
        // passes (25 > 25 is false) and digit 6 is refused (25 > 24). Needs max to be at least 9,
        // since the subtraction is unsigned.
        if (value > (max - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::vector<std::string_view> split_all(std::string_view text, char sep) {
    std::vector<std::string_view> parts;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t at = text.find(sep, pos);
        if (at == std::string_view::npos) {
            // The rest is added even when empty: "a," gives "a" and "", and empty text gives one
            // empty part.
            parts.push_back(text.substr(pos));
            return parts;
        }
        parts.push_back(text.substr(pos, at - pos));
        pos = at + 1;
    }
}

std::string_view trimmed(std::string_view text) { return utf8::trim_white_space(text); }

bool succeeded(const git::GitOutput& out) { return out.exit_code && *out.exit_code == 0; }

git::RunOptions plain_read_options() {
    return {.config = {{"i18n.logOutputEncoding", "UTF-8"}, {"core.quotePath", "false"}, {"log.showRoot", "true"}}};
}

void refuse_option_like_revision(std::string_view name, const std::string& value) {
    if (value.starts_with('-'))
        throw AppError::invalid(fmt::format("{} must be a revision, not an option: {}", name, value));
}

std::optional<std::int64_t> rfc3339_seconds(std::string_view text) {
    auto parts = time_text::parse_rfc3339_parts(trimmed(text));
    if (!parts) return std::nullopt;
    return parts->unix_seconds;
}

}  // namespace qm::analytics
