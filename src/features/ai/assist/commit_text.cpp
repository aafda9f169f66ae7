/*
 * Reduces free model text to commit-message parts in small steps. Trimming and line splitting are
 * the base, and strip_line_decoration on top of them lets parse_commit_message and
 * first_clean_line agree on what counts as a line with text. Fences are handled twice, by
 * strip_code_fence for plain text and by extract_json_value for JSON, which differ when the
 * closing fence is missing. The functions that return string views point into their argument, so
 * the caller must keep that text alive while using them.
 */
#include "features/ai/assist/commit_text.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/platform/utf8.hpp"

namespace qm::ai {

namespace {

constexpr std::string_view kFence = "```";
constexpr std::string_view kJsonFence = "```json";

// Bytes of the character at s[i]; a byte that starts no well-formed character counts alone.
std::size_t char_length_at(std::string_view s, std::size_t i) {
    // The 1 for a malformed byte keeps the loops in right_trim and clamp_subject_line moving past
    // it.
    auto d = utf8::decode_at(s, i);
    return d ? d->length : 1;
}

// The key ends at the first colon, and what follows it is not looked at. "Signed-off-by: A"
// passes, "Note that: x" fails on the space in its key, and ": x" fails because the key is empty.
bool is_trailer_line(std::string_view line) {
    const std::string_view text = trim_text(line);
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    for (char c : text.substr(0, colon)) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        if (!ok) return false;
    }
    return true;
}

// What follows the first "\n" of `text`, or the whole text when it holds none: the rest of an
// opening fence's line is its language tag, and a fence that never breaks its line has none.
std::string_view after_fence_line(std::string_view text) {
    const auto nl = text.find('\n');
    return nl == std::string_view::npos ? text : text.substr(nl + 1);
}

std::optional<nlohmann::json> read_json(std::string_view text) {
    // With exceptions off, malformed text comes back as a discarded value, which becomes nullopt
    // here. A literal null is well-formed JSON and is returned as a value.
    auto value = nlohmann::json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

}  // namespace

std::string_view trim_text(std::string_view text) { return utf8::trim_white_space(text); }

std::string_view right_trim(std::string_view text) {
    // White space can be several bytes long, so the text is walked forward by whole characters and
    // `keep` holds the end of the last one that is not white space. "ab  " ends with keep at 2; a
    // text of white space alone leaves it at 0 and gives the empty view.
    std::size_t keep = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t ws = utf8::white_space_at(text, i);
        if (ws != 0) {
            i += ws;
        } else {
            i += char_length_at(text, i);
            keep = i;
        }
    }
    return text.substr(0, keep);
}

// Empty lines in the middle are kept, since callers rely on them to find the body and the trailer
// block: "a\r\n\nb" gives "a", "" and "b". A "\r" at the end of a last line without "\n" stays.
std::vector<std::string_view> commit_text_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto nl = text.find('\n', pos);
        if (nl == std::string_view::npos) {
            lines.push_back(text.substr(pos));
            break;
        }
        std::string_view line = text.substr(pos, nl - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        pos = nl + 1;
    }
    return lines;
}

std::string commit_style_instruction(CommitStyle style, const std::optional<std::string>& custom_rule) {
    switch (style) {
        case CommitStyle::conventional_commits:
            return "Follow Conventional Commits: subject `<type>(<scope>): <summary>` where type is one of feat, "
                   "fix, docs, style, refactor, perf, test, build, ci, chore, revert. Imperative mood. No trailing "
                   "period. Subject under 72 chars. Body (optional) explains why, wrapped at 72 chars.";
        case CommitStyle::gitmoji:
            return "Begin the subject with a Gitmoji shortcode (e.g. :sparkles:, :bug:, :memo:, :recycle:, :zap:, "
                   ":lock:, :white_check_mark:, :wrench:, :rotating_light:). Then a short imperative summary. "
                   "Subject under 72 chars. Body (optional) explains why.";
        case CommitStyle::plain:
            return "Plain imperative subject under 72 chars. No type prefix, no emoji. Optional body wrapped at 72 "
                   "chars explaining the why.";
        // A custom style leaves the switch, so a missing or blank rule falls through to the
        // free-form text at the end.
        case CommitStyle::custom:
            break;
    }
    if (custom_rule) {
        const std::string_view rule = trim_text(*custom_rule);
        if (!rule.empty()) return fmt::format("Follow the user's custom rule set exactly: {}", rule);
    }
    return "Free-form, but still imperative, under 72-char subject, optional body.";
}

std::string clamp_subject_line(std::string_view subject) {
    // `count` runs over characters while `end` is a byte offset, so the cut never splits a
    // multi-byte character. Dots are removed after the cut, so one that lands on the last kept
    // position goes too, and a subject of dots alone becomes empty.
    std::size_t end = 0;
    for (std::size_t count = 0; end < subject.size() && count < kCommitSubjectLimit; ++count)
        end += char_length_at(subject, end);
    std::string_view kept = subject.substr(0, end);
    while (!kept.empty() && kept.back() == '.') kept.remove_suffix(1);
    return std::string(kept);
}

std::string strip_code_fence(std::string_view text) {
    const std::string_view trimmed = trim_text(text);
    if (!trimmed.starts_with(kFence)) return std::string(trimmed);
    const std::string_view rest = trimmed.substr(kFence.size());
    // Searched from the end, so fences inside the block stay in the text and anything after the
    // last fence is dropped. With no second fence the trimmed text is returned with its opening
    // fence still on.
    const auto close = rest.rfind(kFence);
    if (close == std::string_view::npos) return std::string(trimmed);
    return std::string(trim_text(after_fence_line(rest.substr(0, close))));
}

std::optional<nlohmann::json> extract_json_value(std::string_view text) {
    const std::string_view trimmed = trim_text(text);
    std::string_view candidate = trimmed;
    // The tag goes with the fence here, so the JSON may begin on the same line, as in "```json
    // {}". A missing closing fence is accepted and the rest of the text is taken, which still
    // helps when prose surrounds or follows the object.
    if (trimmed.size() > 6 && trimmed.starts_with(kJsonFence)) {
        std::string_view inner = trimmed.substr(kJsonFence.size());
        if (const auto close = inner.rfind(kFence); close != std::string_view::npos) inner = inner.substr(0, close);
        candidate = trim_text(inner);
    } else if (trimmed.starts_with(kFence)) {
        std::string_view inner = trimmed.substr(kFence.size());
        if (const auto close = inner.rfind(kFence); close != std::string_view::npos)
            candidate = trim_text(after_fence_line(inner.substr(0, close)));
        else
            candidate = trim_text(inner);
    }

    // The whole candidate goes first because this is the only way an array or a plain value can be
    // returned; the scan below finds brace groups only.
    if (auto whole = read_json(candidate)) return whole;

    long depth = 0;
    std::optional<std::size_t> start;
    for (std::size_t i = 0; i < candidate.size(); ++i) {
        const char c = candidate[i];
        if (c == '{') {
            if (depth == 0) start = i;
            ++depth;
        } else if (c == '}') {
            --depth;
            // A group that closes but does not parse is forgotten and the scan goes on. In "use
            // {x}: {"a":1}" the group {x} fails, start is reset, and {"a":1} is returned.
            if (depth == 0 && start) {
                if (auto value = read_json(candidate.substr(*start, i - *start + 1))) return value;
                start.reset();
            }
        }
    }
    return std::nullopt;
}

std::string strip_line_decoration(std::string_view line) {
    // Each mark is taken off in one pass and in this order, so the order in the line matters:
    // -*"fix" becomes fix, while *-fix loses only the star and becomes -fix.
    std::string_view s = trim_text(line);
    while (s.starts_with('-')) s.remove_prefix(1);
    while (s.starts_with('*')) s.remove_prefix(1);
    while (s.starts_with('"')) s.remove_prefix(1);
    while (s.ends_with('"')) s.remove_suffix(1);
    while (s.starts_with('`')) s.remove_prefix(1);
    while (s.ends_with('`')) s.remove_suffix(1);
    return std::string(trim_text(s));
}

ParsedCommitMessage parse_commit_message(std::string_view text) {
    const auto lines = commit_text_lines(text);
    ParsedCommitMessage out;
    std::size_t i = 0;
    for (; i < lines.size(); ++i) {
        std::string subject = strip_line_decoration(right_trim(lines[i]));
        if (!subject.empty()) {
            out.subject = std::move(subject);
            break;
        }
    }
    // No line had text left after cleaning, so both fields stay empty.
    if (i == lines.size()) return out;
    ++i;
    // Just one blank line is skipped; a second one stays at the top of the body. The lines are
    // then joined with "\n" whatever break they had, and the final right_trim removes the last one
    // added.
    if (i < lines.size() && trim_text(lines[i]).empty()) ++i;
    std::string body;
    for (; i < lines.size(); ++i) {
        body += right_trim(lines[i]);
        body += '\n';
    }
    out.body = std::string(right_trim(body));
    return out;
}

BodyAndTrailers split_trailers(std::string_view body) {
    const auto lines = commit_text_lines(body);
    BodyAndTrailers out;
    if (lines.empty()) return out;
    auto unchanged = [&] { return BodyAndTrailers{std::string(body), {}}; };
    // The block has to reach the last line, so a body that ends in a blank line is left as it is.
    if (trim_text(lines.back()).empty()) return unchanged();

    std::size_t top = lines.size();  // the first trailer line of the block
    bool stopped_at_blank = false;
    while (top > 0) {
        const std::string_view line = lines[top - 1];
        if (trim_text(line).empty()) {
            stopped_at_blank = true;
            break;
        }
        if (!is_trailer_line(line)) return unchanged();
        --top;
    }
    for (std::size_t k = top; k < lines.size(); ++k) out.footers.emplace_back(trim_text(lines[k]));
    // If the walk reached the top without meeting a blank line, the whole body was trailers and
    // out.body stays empty. Otherwise line top - 1 is the blank separator, which the loop bound
    // leaves out.
    if (stopped_at_blank) {
        std::string above;
        for (std::size_t k = 0; k + 1 < top; ++k) {
            if (k > 0) above += '\n';
            above += lines[k];
        }
        out.body = std::string(right_trim(above));
    }
    return out;
}

std::string first_clean_line(std::string_view text) {
    for (std::string_view line : commit_text_lines(text)) {
        std::string clean = strip_line_decoration(line);
        if (!clean.empty()) return clean;
    }
    return {};
}

std::vector<std::string> answer_list_lines(std::string_view answer, std::size_t max_items, std::size_t max_bytes) {
    std::vector<std::string> out;
    // Counts the items kept, not the lines read, so skipped lines use up no place.
    while (out.size() < max_items && !answer.empty()) {
        const std::size_t lf = answer.find('\n');
        std::string_view line = answer.substr(0, lf);
        answer = lf == std::string_view::npos ? std::string_view{} : answer.substr(lf + 1);
        // A carriage return before the line feed is part of the separator; trimming takes it.
        line = utf8::trim_white_space(line);
        // A line of dashes alone gives npos, which min turns into the line's size; the line then
        // becomes empty and is skipped below.
        line.remove_prefix(std::min(line.find_first_not_of('-'), line.size()));
        line.remove_prefix(std::min(line.find_first_not_of('*'), line.size()));
        line = utf8::trim_white_space(line);
        // The length is measured in bytes after the marks and white space are gone.
        if (line.empty() || line.size() >= max_bytes) continue;
        out.emplace_back(line);
    }
    return out;
}

}  // namespace qm::ai
