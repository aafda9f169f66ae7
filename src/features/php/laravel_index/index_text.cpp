/*
 * Scans PHP source as plain bytes for strings, balanced brackets, argument lists, namespaces,
 * class names and property values. Text should pass through index_blank_comments first: the other
 * functions have no notion of a comment and would take an apostrophe inside one for an opening
 * quote. The larger lookups rest on the smaller ones, as index_property_string finds a statement's
 * end and then its first string. Nothing is kept between calls, and returned views point into the
 * caller's text, which must outlive them.
 */
#include <algorithm>
#include <array>

#include "core/platform/utf8.hpp"
#include "features/php/laravel_index/laravel_index.hpp"

namespace qm::php {
namespace {

bool is_quote(char c) { return c == '\'' || c == '"'; }
bool is_opener(char c) { return c == '(' || c == '[' || c == '{'; }
bool is_closer(char c) { return c == ')' || c == ']' || c == '}'; }

// The length of the character at `i` (1 for a byte that starts no sequence).
std::size_t char_length(std::string_view text, std::size_t i) {
    // The fallback to 1 keeps index_blank_comments moving: its loop steps by this length, and a 0
    // would hang it.
    std::size_t n = utf8::sequence_length(reinterpret_cast<const unsigned char*>(text.data()) + i, text.size() - i);
    return n == 0 ? 1 : n;
}

// The offset just past the string whose opening quote is at `i`; the text's end when it never
// closes.
std::size_t skip_string(std::string_view text, std::size_t i) {
    const char quote = text[i];
    for (std::size_t j = i + 1; j < text.size(); ++j) {
        // The byte after a backslash is stepped over unseen, so in 'a\'b' the middle quote does
        // not end the string. A backslash as the last byte moves j past the end, and the loop
        // stops.
        if (text[j] == '\\') ++j;
        else if (text[j] == quote) return j + 1;
    }
    return text.size();
}

bool is_name_char(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

bool is_class_name(std::string_view token) {
    static constexpr std::array<std::string_view, 6> kNotNames = {"with",     "final",      "extends",
                                                                  "readonly", "abstract", "implements"};
    if (token.empty() || !((token[0] >= 'a' && token[0] <= 'z') || (token[0] >= 'A' && token[0] <= 'Z') || token[0] == '_'))
        return false;
    if (!std::all_of(token.begin(), token.end(), is_name_char)) return false;
    // These words can follow "class" without naming it: "new class extends Base" declares no name,
    // so "extends" is refused.
    return std::find(kNotNames.begin(), kNotNames.end(), token) == kNotNames.end();
}

// The tokens of a text split at white space.
std::vector<std::string_view> white_space_tokens(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size()) {
            std::size_t ws = utf8::white_space_at(text, i);
            if (ws == 0) break;
            i += ws;
        }
        const std::size_t start = i;
        while (i < text.size() && utf8::white_space_at(text, i) == 0) ++i;
        if (i > start) out.push_back(text.substr(start, i - start));
    }
    return out;
}

}  // namespace

std::string index_blank_comments(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Appends one space per character of `part`, keeping its line breaks.
    auto blank = [&](std::string_view part) {
        // A two-byte character gives one space, so the result can be shorter in bytes than the
        // text. A "\r" becomes a space too.
        for (std::size_t i = 0; i < part.size(); i += char_length(part, i)) out += part[i] == '\n' ? '\n' : ' ';
    };
    std::size_t i = 0;
    while (i < text.size()) {
        // Code up to the next quote or comment opener is copied as it is.
        const std::size_t stop = text.find_first_of("'\"/#", i);
        out.append(text.substr(i, stop == std::string_view::npos ? std::string_view::npos : stop - i));
        if (stop == std::string_view::npos) break;
        i = stop;
        const char c = text[i];
        if (is_quote(c)) {
            // A string, its escapes included, is copied up to its closing quote.
            std::size_t j = i + 1;
            while (j < text.size() && text[j] != c) j += text[j] == '\\' ? 2 : 1;
            // An unclosed string leaves j at the text's size, or one past it after a trailing
            // backslash; the clamp keeps the copy and the next i in range.
            j = std::min(j + 1, text.size());
            out.append(text.substr(i, j - i));
            i = j;
        } else if (c == '#' || text.substr(i, 2) == "//") {
            const std::size_t end = std::min(text.find('\n', i), text.size());
            blank(text.substr(i, end - i));
            i = end;
        } else if (text.substr(i, 2) == "/*") {
            const std::size_t close = text.find("*/", i + 2);
            const std::size_t end = close == std::string_view::npos ? text.size() : close + 2;
            blank(text.substr(i, end - i));
            i = end;
        } else {
            out += c;  // a "/" that opens nothing
            ++i;
        }
    }
    return out;
}

std::vector<std::pair<std::string, std::size_t>> index_quoted_strings(std::string_view text) {
    std::vector<std::pair<std::string, std::size_t>> out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (!is_quote(text[i])) {
            ++i;
            continue;
        }
        const char quote = text[i];
        std::string value;
        bool closed = false;
        std::size_t j = i + 1;
        while (j < text.size()) {
            // Both bytes of the pair are taken at once, so in 'a\\' the second backslash cannot
            // escape the closing quote.
            if (text[j] == '\\' && j + 1 < text.size() && (text[j + 1] == quote || text[j + 1] == '\\')) {
                // Only an escaped quote or backslash loses its backslash, as in PHP: the
                // backslashes of a namespace ('App\Http\Controllers\...') stay.
                value += text[j + 1];
                j += 2;
            } else if (text[j] == quote) {
                closed = true;
                break;
            } else {
                value += text[j++];
            }
        }
        if (closed) {
            out.emplace_back(std::move(value), i);
            i = j + 1;
        } else {
            // An unclosed quote is passed over alone, not with what follows it: in it's "x" the
            // apostrophe finds no partner, and the scan goes on to return x with offset 5.
            ++i;
        }
    }
    return out;
}

std::optional<std::string> index_first_quoted(std::string_view text) {
    auto strings = index_quoted_strings(text);
    if (strings.empty()) return std::nullopt;
    return std::move(strings.front().first);
}

// For 'a,b', [1, 2], $x, the pieces are 'a,b' then [1, 2] then $x: the first comma is jumped over
// with its string and the one in brackets is met at depth 1. An empty piece between two commas
// stays, so later arguments keep their positions.
std::vector<std::string_view> index_split_arguments(std::string_view text) {
    std::vector<std::string_view> out;
    int depth = 0;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (is_quote(c)) {
            i = skip_string(text, i);
            continue;
        }
        if (is_opener(c)) ++depth;
        else if (is_closer(c)) --depth;
        else if (c == ',' && depth == 0) {
            out.push_back(utf8::trim_white_space(text.substr(start, i - start)));
            start = i + 1;
        }
        ++i;
    }
    std::string_view last = utf8::trim_white_space(text.substr(std::min(start, text.size())));
    if (!last.empty()) out.push_back(last);
    return out;
}

// `position` must stand on `open`, so that count is 1 before a closer is met. Other kinds of
// bracket are not counted. In "(a(b)c)" from 0 the count runs 1, 2, 1, 0 and the result is 6.
std::optional<std::size_t> index_matching_close(std::string_view text, std::size_t position, char open, char close) {
    int count = 0;
    std::size_t i = position;
    while (i < text.size()) {
        const char c = text[i];
        if (is_quote(c)) {
            i = skip_string(text, i);
            continue;
        }
        if (c == open) ++count;
        else if (c == close && --count == 0) return i;
        ++i;
    }
    return std::nullopt;
}

// `position` must lie at the statement's own bracket level: from inside a call, the closer would
// take depth to -1 and the ";" would not count. The ";" in a closure body { return 1; } is met at
// depth 1 and passed over.
std::optional<std::size_t> index_statement_end(std::string_view text, std::size_t position) {
    int depth = 0;
    std::size_t i = position;
    while (i < text.size()) {
        const char c = text[i];
        if (is_quote(c)) {
            i = skip_string(text, i);
            continue;
        }
        if (is_opener(c)) ++depth;
        else if (is_closer(c)) --depth;
        else if (c == ';' && depth == 0) return i;
        ++i;
    }
    return std::nullopt;
}

std::size_t index_skip_whitespace(std::string_view text, std::size_t position) {
    while (position < text.size()) {
        std::size_t ws = utf8::white_space_at(text, position);
        if (ws == 0) break;
        position += ws;
    }
    return position;
}

std::optional<std::string_view> index_call_arguments(std::string_view text, std::string_view method) {
    const std::string needle = "->" + std::string(method);
    for (std::size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + needle.size())) {
        const std::size_t open = index_skip_whitespace(text, at + needle.size());
        // Longer names are turned away here: a search for "name" that hits ->names('x') finds an
        // "s" where the bracket should be, and goes on.
        if (open >= text.size() || text[open] != '(') continue;
        auto close = index_matching_close(text, open, '(', ')');
        if (!close) return std::nullopt;
        return text.substr(open + 1, *close - open - 1);
    }
    return std::nullopt;
}

std::optional<std::string> index_namespace(std::string_view text) {
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t nl = text.find('\n', start);
        std::string_view line = utf8::trim_white_space(text.substr(start, nl == std::string_view::npos ? nl : nl - start));
        // The keyword must open the trimmed line; 10 is its length with the space. "namespace {"
        // leaves an empty name, so later lines are still tried.
        if (line.starts_with("namespace ")) {
            std::string_view name = line.substr(10);
            name = name.substr(0, name.find_first_of(";{"));
            name = utf8::trim_white_space(name);
            while (!name.empty() && name.front() == '\\') name.remove_prefix(1);
            while (!name.empty() && name.back() == '\\') name.remove_suffix(1);
            if (!name.empty()) return std::string(name);
        }
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return std::nullopt;
}

std::vector<std::pair<std::string, std::uint32_t>> index_class_declarations(std::string_view text) {
    std::vector<std::pair<std::string, std::uint32_t>> out;
    std::size_t start = 0;
    for (std::uint32_t number = 1;; ++number) {
        const std::size_t nl = text.find('\n', start);
        const std::string_view raw = text.substr(start, nl == std::string_view::npos ? nl : nl - start);
        if (raw.find("class") == std::string_view::npos) {
            if (nl == std::string_view::npos) break;
            start = nl + 1;
            continue;
        }
        std::string line(raw);
        // With brackets as spaces, "class User{" splits into class and User, while User::class
        // stays one token and declares nothing. The tokens are views into `line`, which must live
        // as long as they do.
        std::replace_if(line.begin(), line.end(), [](char c) { return c == '{' || c == '(' || c == ')'; }, ' ');
        const auto tokens = white_space_tokens(line);
        for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
            if (tokens[i] == "class" && is_class_name(tokens[i + 1])) {
                out.emplace_back(std::string(tokens[i + 1]), number);
                break;
            }
        }
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return out;
}

std::optional<std::pair<std::string, std::uint32_t>> index_property_string(std::string_view text,
                                                                          std::string_view property) {
    // An empty needle would match at every offset.
    if (property.empty()) return std::nullopt;
    for (std::size_t at = text.find(property); at != std::string_view::npos; at = text.find(property, at + 1)) {
        // With `at` 0, at - 1 would wrap around and rfind would search the whole text.
        const std::size_t line_start = at == 0 ? 0 : text.rfind('\n', at - 1) + 1;  // npos + 1 is 0
        // In function f($table = 'x') the keyword stands before the name on its line, so a
        // parameter's default is not taken for the property.
        if (text.substr(line_start, at - line_start).find("function") != std::string_view::npos) continue;
        const std::size_t eq = text.find('=', at + property.size());
        if (eq == std::string_view::npos) continue;
        // Ending at the statement keeps out strings of later ones: $table = null; yields no
        // string, and the next occurrence is tried.
        const std::size_t end = index_statement_end(text, eq).value_or(text.size());
        auto value = index_first_quoted(text.substr(eq + 1, end - eq - 1));
        if (!value) continue;
        const auto line = 1 + static_cast<std::uint32_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
        return std::pair{std::move(*value), line};
    }
    return std::nullopt;
}

}  // namespace qm::php
