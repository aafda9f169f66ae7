#pragma once
// The text rules of the commit-message features: the instruction that names the commit style,
// and the cleaning of a model's free answer into a subject, a body and footer lines, or into one
// JSON value. Pure functions: no I/O, no failure; every input, the empty text included, gives a
// result.
//
// Characters are Unicode scalar values; to trim is to remove Unicode white space at both ends.
// Line-wise functions split at "\n" (a "\r" before it belongs to the break); a text ending in
// "\n" has no empty last line and the empty text has no lines.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "features/ai/commit_request_records.hpp"  // CommitStyle

namespace qm::ai {

// The most characters a subject line keeps.
inline constexpr std::size_t kCommitSubjectLimit = 72;

// The style instruction; the custom rule counts only for CommitStyle::custom, and only when it
// holds a non-white-space character (then it is inserted trimmed).
std::string commit_style_instruction(CommitStyle style, const std::optional<std::string>& custom_rule);

// The first 72 characters, then every trailing "." removed. Nothing is trimmed.
std::string clamp_subject_line(std::string_view subject);

// The text without a surrounding ``` fence. The opening fence's language tag (the rest of its
// line) is dropped; an untagged fence keeps its first line, and a fence whose inner text is one
// line gives that line.
std::string strip_code_fence(std::string_view text);

// One JSON value read out of a model's answer: the inside of a ```json or ``` fence, the whole
// text, or the first brace group in it that reads as JSON. Of any JSON kind; none when nothing
// reads.
std::optional<nlohmann::json> extract_json_value(std::string_view text);

// One line without list marks ("-", then "*"), double quotes and backquotes at its ends.
std::string strip_line_decoration(std::string_view line);

struct ParsedCommitMessage {
    std::string subject;
    std::string body;

    bool operator==(const ParsedCommitMessage&) const = default;
};

// The first line with text left after strip_line_decoration is the subject (cleaned); one blank
// line after it is dropped; the rest, right-trimmed, is the body.
ParsedCommitMessage parse_commit_message(std::string_view text);

struct BodyAndTrailers {
    std::string body;
    std::vector<std::string> footers;

    bool operator==(const BodyAndTrailers&) const = default;
};

// The trailer block at the end of a body ("Key: value" lines below a blank line, the key made of
// ASCII letters, digits and "-") taken off as footer lines; the body right-trimmed then. A body
// that does not end in such a block comes back unchanged with no footers.
BodyAndTrailers split_trailers(std::string_view body);

// The first line with text left after strip_line_decoration, cleaned; "" when there is none.
std::string first_clean_line(std::string_view text);

// The items of a one-per-line answer: each line trimmed, leading "-" and then "*" marks and the
// white space after them dropped; empty lines and lines of `max_bytes` or more skipped; at most
// `max_items`.
std::vector<std::string> answer_list_lines(std::string_view answer, std::size_t max_items, std::size_t max_bytes);

// The text split into lines by the rules above (the line breaks and a "\r" before them removed).
std::vector<std::string_view> commit_text_lines(std::string_view text);

// The text without Unicode white space at its end / at both ends.
std::string_view right_trim(std::string_view text);
std::string_view trim_text(std::string_view text);

}  // namespace qm::ai
