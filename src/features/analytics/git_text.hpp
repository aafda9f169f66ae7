#pragma once
// Reading `git` output the way the team analytics and their interface helpers do: lines split at
// line feeds with one trailing carriage return removed, counts as unsigned decimals with an
// optional "+", and whether a run succeeded.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::git {
struct GitOutput;
struct RunOptions;
}

namespace qm::analytics {

// The lines of `text`; no empty line after a final line feed.
std::vector<std::string_view> output_lines(std::string_view text);

// An optional "+" and one or more ASCII digits with a value that fits; nothing otherwise.
std::optional<std::uint64_t> parse_plus_decimal(std::string_view text, std::uint64_t max);
inline std::optional<std::uint32_t> parse_u32(std::string_view text) {
    auto v = parse_plus_decimal(text, UINT32_MAX);
    return v ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(*v)) : std::nullopt;
}

// Cut at every occurrence of `sep`.
std::vector<std::string_view> split_all(std::string_view text, char sep);
std::string_view trimmed(std::string_view text);

// Exit code present and 0.
bool succeeded(const git::GitOutput& out);

// The run options of a read whose output these readers parse: the user's settings that only
// change how git shows history (names and messages re-encoded away from UTF-8, file names
// quoted, the first commit's changes left out of a log) are pinned to git's plain form, which is
// what the parsing expects. A `git log` read also needs "--no-show-signature", which no setting
// overrides; a listing of branches or tags needs "--no-column".
git::RunOptions plain_read_options();

// Throws AppError Invalid when a revision taken from an argument looks like an option.
void refuse_option_like_revision(std::string_view name, const std::string& value);

// Unix seconds of a strict ISO 8601 / RFC 3339 time stamp with offset (after trimming).
std::optional<std::int64_t> rfc3339_seconds(std::string_view text);

}  // namespace qm::analytics
