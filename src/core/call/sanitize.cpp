// The user-error sanitiser: what the command boundary does to an error text before the page sees it.
#include "core/call/sanitize.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/app_error.hpp"
#include "core/platform/panic.hpp"
#include "core/platform/regex.hpp"
#include "core/platform/utf8.hpp"

namespace qm {
namespace {

constexpr std::string_view kFallback = "The request could not be completed.";

// Applied in this order; each works on the output of the one before. The order matters: the
// URL inside "for url (...)" goes first, which leaves "for url ()" for the fifth pattern, after
// which the HTTP client's "error sending request for url" phrase no longer occurs whole.
constexpr std::array<std::string_view, 11> kPatternTexts = {
    R"re((?i)\b(?:https?|file|ftp)://[^\s)\]>]+)re",
    R"re((?i)/api/v\d+/[^\s)\]>]+)re",
    R"re((?i)\b[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{11,12}\b)re",
    R"re((?i)\b[0-9a-f]{32,}\b)re",
    R"re((?i)\bfor url\s*\([^)]*\))re",
    R"re((?i)\berror sending request for url\b)re",
    R"re(\\\\[^\s\\/]+[\\/]\S*)re",
    R"re((?i)\b[a-z]:[\\/][^\s<>|*?]*)re",
    R"re((?:~|/(?:home|Users|tmp|var|etc|opt|usr|private|root|mnt|media|Volumes|Library|Applications|srv))/[^\s<>]*)re",
    R"re((?i)\b(?:request|req|trace|correlation)[ _-]?id\s*[:=#]?\s*[A-Za-z0-9._-]{6,})re",
    R"re(\b[0-9A-HJKMNP-TV-Z]{26}\b)re",
};

struct UserErrorPatterns {
    std::vector<regex::Regex> codes;
};

// Error texts reach us as bytes that need not be valid UTF-8; an invalid sequence simply never
// matches and stays in the text, instead of failing the match.
UserErrorPatterns* compile_user_error_patterns() {
    auto* list = new UserErrorPatterns();
    list->codes.reserve(kPatternTexts.size());
    for (std::size_t i = 0; i < kPatternTexts.size(); ++i) {
        auto re = regex::Regex::compile(kPatternTexts[i], {.invalid_utf_never_matches = true});
        if (!re) {
            panic::panic("user error redaction pattern " + std::to_string(i + 1) + ": " + re.error().message +
                         " at offset " + std::to_string(re.error().offset));
        }
        list->codes.push_back(std::move(*re));
    }
    return list;
}

// Built once by whichever thread arrives first (the others wait), then shared read-only for the
// life of the process; deliberately never freed, so late callers during exit stay safe.
const UserErrorPatterns& user_error_patterns() {
    static const UserErrorPatterns* list = compile_user_error_patterns();
    return *list;
}

bool is_quote(char c) { return c == '\'' || c == '"' || c == '`'; }

// Deletes every non-overlapping match, found leftmost-first from the start, and sets `deleted`
// when one was. A match that stood in quotes takes them along ("report file '/tmp/r.json' not
// found" loses the name and its quotes, not the name and one quote). False when the engine
// reports an error other than "no match": the caller cannot then vouch for the text.
bool delete_matches(const regex::Regex& re, std::string& text, bool& deleted) {
    std::string out;
    std::size_t copied = 0;  // text[0, copied) has been dealt with
    bool complete = re.for_each_match(text, [&](const regex::Match& m) {
        std::size_t begin = m.begin, end = m.end;
        if (begin > copied && begin < end && is_quote(text[begin - 1])) {
            const char q = text[begin - 1];
            // A path may take the closing quote and the sentence's full stop with it ("'/a/b'."):
            // the quote goes, the stop stays.
            std::size_t close = end;
            while (close > begin + 1 && std::string_view(".,;:!?").find(text[close - 1]) != std::string_view::npos) --close;
            if (text[close - 1] == q && close - begin > 1) {
                --begin, end = close;
                // and the blank before it, so that the stop follows the last word.
                if (end < text.size() && begin > copied + 1 && text[begin - 1] == ' ' &&
                    std::string_view(".,;:!?").find(text[end]) != std::string_view::npos)
                    --begin;
            }
            else if (end < text.size() && text[end] == q) --begin, ++end;
        }
        if (begin < copied) return;  // inside what a widened match before it took
        out.append(text, copied, begin - copied);
        copied = end;
    });
    if (!complete) return false;
    if (copied == 0) return true;  // nothing was deleted: leave the text alone
    deleted = true;
    out.append(text, copied, std::string::npos);
    text = std::move(out);
    return true;
}

std::string collapse_whitespace(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool pending_space = false;
    std::size_t i = 0;
    while (i < text.size()) {
        if (std::size_t n = utf8::white_space_at(text, i)) {
            pending_space = !out.empty();
            i += n;
            continue;
        }
        if (pending_space) out.push_back(' ');
        pending_space = false;
        out.push_back(text[i]);
        ++i;
    }
    return out;
}

constexpr std::string_view kTrimmed = "(),-:";

// True when the ")" at the end of `text` closes a "(" opened earlier in it around something more
// than blanks and trimmed punctuation: "(os error 2)" ends a sentence, the "()" left where an id
// was deleted does not.
bool closes_a_parenthesis(std::string_view text) {
    std::size_t depth = 0;
    for (std::size_t i = text.size() - 1; i-- > 0;) {
        if (text[i] == ')') {
            ++depth;
        } else if (text[i] == '(') {
            if (depth-- > 0) continue;
            std::string_view inside = text.substr(i + 1, text.size() - i - 2);
            return inside.find_first_not_of(" ()-,:") != std::string_view::npos;
        }
    }
    return false;
}

// True when the "-" at the end of `text` is a word of its own after a word ("cannot start with
// -"), not a dash glued to other punctuation left by a deletion.
bool dash_is_a_word(std::string_view text) {
    return text.size() >= 3 && text[text.size() - 2] == ' ' &&
           kTrimmed.find(text[text.size() - 3]) == std::string_view::npos;
}

// True when the "-" at the end of `text` is glued to a letter or digit ("xoxb- or xoxp-") in a
// text nothing was deleted from, so no deletion can have left it there.
bool dash_ends_a_word(std::string_view text, bool edited) {
    if (edited || text.size() < 2) return false;
    unsigned char before = static_cast<unsigned char>(text[text.size() - 2]);
    return std::isalnum(before) != 0;
}

// Deletions leave their surroundings behind (an empty "()", a ":" or "-" that led into a URL), so
// that punctuation goes from both ends; at the end, a ")" or "-" that belongs to the sentence
// stays.
std::string_view trim_punctuation(std::string_view text, bool edited) {
    std::size_t first = text.find_first_not_of(kTrimmed);
    if (first == std::string_view::npos) return {};
    text.remove_prefix(first);
    while (!text.empty() && kTrimmed.find(text.back()) != std::string_view::npos) {
        if (text.back() == ')' && closes_a_parenthesis(text)) break;
        if (text.back() == '-' && (dash_is_a_word(text) || dash_ends_a_word(text, edited))) break;
        text.remove_suffix(1);
    }
    return text;
}

// A kept part stands in the text as one character of the private use area (U+E000 and on, one
// per part), which no pattern matches, no white space rule splits and no trimming takes.
constexpr char32_t kKeptMark = 0xE000;
constexpr std::size_t kMostKept = 256;

std::string kept_mark(std::size_t index) {
    std::string mark;
    utf8::append(mark, static_cast<char32_t>(kKeptMark + index));
    return mark;
}

// Each occurrence of a kept part replaced by its mark, the longest parts first (a part inside a
// longer one goes with it).
std::string mark_kept(std::string text, const std::vector<std::string>& kept, std::vector<std::string>& marks) {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < kept.size() && i < kMostKept; ++i)
        if (!kept[i].empty()) order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return kept[a].size() > kept[b].size(); });
    marks.assign(kept.size(), std::string());
    for (std::size_t i : order) {
        marks[i] = kept_mark(i);
        const std::string part = utf8::lossy(kept[i]);
        for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += marks[i].size())
            text.replace(at, part.size(), marks[i]);
    }
    return text;
}

std::string unmark_kept(std::string text, const std::vector<std::string>& kept, const std::vector<std::string>& marks) {
    for (std::size_t i = 0; i < marks.size(); ++i) {
        if (marks[i].empty()) continue;
        const std::string part = utf8::lossy(kept[i]);
        for (std::size_t at = 0; (at = text.find(marks[i], at)) != std::string::npos; at += part.size())
            text.replace(at, marks[i].size(), part);
    }
    return text;
}

}  // namespace

std::string sanitize_user_error(std::string_view text, const std::vector<std::string>& kept) {
    // Invalid bytes would stop a pattern in the middle of a path and leave its tail visible.
    std::vector<std::string> marks;
    std::string work = mark_kept(utf8::lossy(utf8::without_terminal_sequences(text)), kept, marks);
    // Bytes that were no text count as taken out: what is left of them says nothing.
    bool edited = !utf8::is_valid(text);
    for (const regex::Regex& re : user_error_patterns().codes) {
        if (!delete_matches(re, work, edited)) return std::string(kFallback);
    }
    std::string collapsed = collapse_whitespace(work);
    std::string_view cleaned = utf8::trim_white_space(trim_punctuation(collapsed, edited));
    // What a removal left must still say something; a text nothing was taken from says what its
    // author said, however short. Kept parts do not count as URL-like: they are the caller's own.
    const std::string result = unmark_kept(std::string(cleaned), kept, marks);
    if (cleaned.empty() || (edited && result.size() < 8) || cleaned.find("://") != std::string_view::npos ||
        cleaned.find("/api/") != std::string_view::npos) {
        return std::string(kFallback);
    }
    return result;
}

std::string sanitize_user_error(const AppError& error) { return sanitize_user_error(error.text(), error.kept()); }

}  // namespace qm
