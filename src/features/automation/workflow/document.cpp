#include "features/automation/workflow/document.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "core/platform/text_case.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/utf8.hpp"
#include "core/records/record.hpp"
#include "features/automation/workflow/interpolate.hpp"

namespace qm::automation {
namespace {

using Json = nlohmann::json;

struct Lines {
    std::vector<std::string_view> lines;
    std::size_t cursor = 0;
};

// Bytes of leading Unicode white space.
std::size_t indentation(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size()) {
        const std::size_t ws = utf8::white_space_at(line, i);
        if (ws == 0) break;
        i += ws;
    }
    return i;
}

std::string_view without_indent(std::string_view line) { return line.substr(indentation(line)); }

bool is_content(std::string_view line) {
    const std::string_view text = without_indent(line);
    return !text.empty() && text.front() != '#';
}

// Moves the cursor to the next content line; false when none is left.
bool skip_to_content(Lines& in) {
    while (in.cursor < in.lines.size() && !is_content(in.lines[in.cursor])) ++in.cursor;
    return in.cursor < in.lines.size();
}

std::string_view trim(std::string_view s) { return utf8::trim_white_space(s); }

bool quoted_by(std::string_view s, char q) { return s.size() >= 2 && s.front() == q && s.back() == q; }

// Whether the character that ends just before byte `i` is white space.
bool white_space_before(std::string_view s, std::size_t i) {
    if (i == 0) return false;
    std::size_t start = i - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    return utf8::white_space_at(s, start) == i - start;
}

std::optional<Json> integer_of(std::string_view s) {
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    if (i == s.size()) return std::nullopt;
    unsigned __int128 magnitude = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
        magnitude = magnitude * 10 + static_cast<unsigned>(s[i] - '0');
        if (magnitude > (static_cast<unsigned __int128>(1) << 64)) return std::nullopt;
    }
    constexpr auto max = static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max());
    if (negative) {
        if (magnitude > max + 1) return std::nullopt;
        if (magnitude == 0) return Json(static_cast<std::uint64_t>(0));
        return Json(static_cast<std::int64_t>(-static_cast<__int128>(magnitude)));
    }
    if (magnitude > max) return std::nullopt;
    return Json(static_cast<std::uint64_t>(magnitude));
}

std::expected<Json, std::string> parse_block(Lines& in, std::size_t min_indent);

std::expected<std::pair<std::string, Json>, std::string> parse_entry(std::string_view text, std::size_t child,
                                                                     Lines& in) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::unexpected(fmt::format("expected ':' in '{}'", text));
    std::string_view key = trim(text.substr(0, colon));
    if (quoted_by(key, '\'') || quoted_by(key, '"')) key = key.substr(1, key.size() - 2);
    std::string_view rest = text.substr(colon + 1);
    rest = rest.substr(indentation(rest));
    if (rest.empty()) {
        auto value = parse_block(in, child);
        if (!value) return std::unexpected(value.error());
        return std::pair{std::string(key), std::move(*value)};
    }
    if (rest.front() == '|' || rest.front() == '>') {
        std::string joined;
        bool first = true;
        while (in.cursor < in.lines.size()) {
            const std::string_view line = in.lines[in.cursor];
            if (!is_content(line)) {
                ++in.cursor;
                continue;
            }
            if (indentation(line) < child) break;
            ++in.cursor;
            // A column inside a multi-byte blank moves on to the next character.
            std::size_t from = std::min(child, line.size());
            while (from < line.size() && (static_cast<unsigned char>(line[from]) & 0xC0) == 0x80) ++from;
            if (!first) joined += '\n';
            joined.append(line.substr(from));
            first = false;
        }
        return std::pair{std::string(key), Json(std::move(joined))};
    }
    if (rest.front() == '[' || rest.front() == '{') {
        try {
            return std::pair{std::string(key), records::from_json<Json>(rest)};
        } catch (const records::ReadError& e) {
            return std::unexpected(std::string(e.what()));
        }
    }
    return std::pair{std::string(key), parse_yaml_scalar(rest)};
}

std::expected<Json, std::string> parse_mapping(Lines& in, std::size_t indent) {
    Json object = Json::object();
    while (in.cursor < in.lines.size()) {
        if (!skip_to_content(in)) break;
        const std::string_view line = in.lines[in.cursor];
        const std::string_view text = without_indent(line);
        if (indentation(line) != indent || text.front() == '-' || text.find(':') == std::string_view::npos) break;
        ++in.cursor;
        auto entry = parse_entry(text, indent + 2, in);
        if (!entry) return std::unexpected(entry.error());
        object[entry->first] = std::move(entry->second);
    }
    return object;
}

std::expected<Json, std::string> parse_sequence(Lines& in, std::size_t indent) {
    Json array = Json::array();
    while (in.cursor < in.lines.size()) {
        if (!skip_to_content(in)) break;
        const std::string_view line = in.lines[in.cursor];
        const std::string_view text = without_indent(line);
        if (indentation(line) != indent || text.front() != '-') break;
        ++in.cursor;
        std::string_view rest = text.substr(1);
        rest = rest.substr(indentation(rest));
        if (rest.empty()) {
            auto item = parse_block(in, indent + 2);
            if (!item) return std::unexpected(item.error());
            array.push_back(std::move(*item));
            continue;
        }
        const std::size_t colon = rest.find(':');
        if (colon != std::string_view::npos && (colon + 1 == rest.size() || rest[colon + 1] == ' ')) {
            Json item = Json::object();
            auto first = parse_entry(rest, indent + 2, in);
            if (!first) return std::unexpected(first.error());
            item[first->first] = std::move(first->second);
            while (in.cursor < in.lines.size()) {
                if (!skip_to_content(in)) break;
                const std::string_view next = in.lines[in.cursor];
                const std::string_view next_text = without_indent(next);
                if (indentation(next) != indent + 2 || next_text.front() == '-' ||
                    next_text.find(':') == std::string_view::npos)
                    break;
                ++in.cursor;
                auto entry = parse_entry(next_text, indent + 4, in);
                if (!entry) return std::unexpected(entry.error());
                item[entry->first] = std::move(entry->second);
            }
            array.push_back(std::move(item));
            continue;
        }
        array.push_back(parse_yaml_scalar(rest));
    }
    return array;
}

std::expected<Json, std::string> parse_block(Lines& in, std::size_t min_indent) {
    if (!skip_to_content(in)) return Json(nullptr);
    const std::string_view line = in.lines[in.cursor];
    const std::size_t indent = indentation(line);
    if (indent < min_indent) return Json(nullptr);
    const std::string_view text = without_indent(line);
    if (text == "-" || text.starts_with("- ")) return parse_sequence(in, indent);
    if (text.find(':') != std::string_view::npos) return parse_mapping(in, indent);
    ++in.cursor;
    return parse_yaml_scalar(text);
}

}  // namespace

Json parse_yaml_scalar(std::string_view raw) {
    std::string_view s = trim(raw);
    if (s.empty()) return Json(nullptr);
    // A comment starts at a "#" after white space, outside quotes.
    char quote = (s.front() == '\'' || s.front() == '"') ? s.front() : 0;
    for (std::size_t i = 1; i < s.size(); ++i) {
        const char c = s[i];
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '#' && white_space_before(s, i)) {
            s = s.substr(0, i);
            break;
        }
    }
    s = trim(s);
    if (quoted_by(s, '\'')) {
        std::string out;
        const std::string_view inner = s.substr(1, s.size() - 2);
        for (std::size_t i = 0; i < inner.size(); ++i) {
            out += inner[i];
            if (inner[i] == '\'' && i + 1 < inner.size() && inner[i + 1] == '\'') ++i;
        }
        return Json(std::move(out));
    }
    if (quoted_by(s, '"')) return Json(std::string(s.substr(1, s.size() - 2)));
    const std::string lower = utf8::ascii_lower(s);
    if (s == "~" || lower == "null") return Json(nullptr);
    if (lower == "true") return Json(true);
    if (lower == "false") return Json(false);
    if (auto integer = integer_of(s)) return *integer;
    if (auto value = decimal_number(s); value && std::isfinite(*value)) return Json(*value);
    return Json(std::string(s));
}

std::expected<Json, std::string> parse_yaml_value(std::string_view raw) {
    std::string text;
    text.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r') {
            text += '\n';
            if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
        } else {
            text += raw[i];
        }
    }
    Lines in;
    std::size_t start = 0;
    const std::string_view view = text;
    while (true) {
        const std::size_t lf = view.find('\n', start);
        in.lines.push_back(view.substr(start, lf == std::string_view::npos ? view.npos : lf - start));
        if (lf == std::string_view::npos) break;
        start = lf + 1;
    }
    return parse_block(in, 0);
}

std::expected<Workflow, std::string> parse_workflow_yaml(std::string_view text) {
    auto value = parse_yaml_value(text);
    if (!value) return std::unexpected(value.error());
    Workflow workflow;
    try {
        workflow = records::from_value<Workflow>(*value);
    } catch (const records::ReadError& e) {
        return std::unexpected(std::string(e.what()));
    }
    if (trim(workflow.name).empty()) return std::unexpected("workflow.name is required");
    return workflow;
}

}  // namespace qm::automation
