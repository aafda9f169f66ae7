#include "core/records/toml_reader.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/platform/utf8.hpp"
#include "core/records/read_error.hpp"

namespace qm::records {
namespace {

bool has_position(const toml::source_position& p) { return p.line > 0; }

std::uint64_t signed_max() { return static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()); }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A byte of a decimal integer literal: digits, "_" between them, a leading "+".
bool is_decimal_byte(char c) { return is_digit(c) || c == '_' || c == '+'; }

// The value of a TOML decimal integer literal lying above the signed 64-bit range and within the
// unsigned one; nullopt for anything else.
std::optional<std::uint64_t> unsigned_beyond_signed(std::string_view literal) {
    if (!literal.empty() && literal.front() == '+') literal.remove_prefix(1);
    if (literal.empty() || !is_digit(literal.front()) || literal.front() == '0') return std::nullopt;
    std::uint64_t value = 0;
    bool after_digit = false;
    for (char c : literal) {
        if (c == '_') {
            if (!after_digit) return std::nullopt;
            after_digit = false;
            continue;
        }
        if (!is_digit(c)) return std::nullopt;
        if (__builtin_mul_overflow(value, std::uint64_t{10}, &value) ||
            __builtin_add_overflow(value, static_cast<std::uint64_t>(c - '0'), &value))
            return std::nullopt;
        after_digit = true;
    }
    if (!after_digit || value <= signed_max()) return std::nullopt;
    return value;
}

// The byte offset of a 1-based line and column (columns count characters, as the parser's do),
// from the offsets where each line starts; npos when the text has no such place.
std::size_t offset_of(std::string_view text, const std::vector<std::size_t>& line_starts, std::size_t line,
                      std::size_t column) {
    if (line == 0 || line > line_starts.size() || column == 0) return std::string_view::npos;
    std::size_t at = line_starts[line - 1];
    for (std::size_t c = 1; c < column; ++c) {
        if (at >= text.size() || text[at] == '\n') return std::string_view::npos;
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    }
    return at;
}

std::vector<std::size_t> line_starts_of(std::string_view text) {
    std::vector<std::size_t> starts{0};
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n') starts.push_back(i + 1);
    return starts;
}

// Where a parse failure is the parser refusing a decimal integer above the signed 64-bit range
// that an unsigned 64-bit field can hold: the literal's byte range in `text`. The parser places
// that failure just past the literal.
std::optional<std::pair<std::size_t, std::size_t>> unsigned_literal_before(std::string_view text,
                                                                           const toml::source_position& at) {
    std::size_t end = offset_of(text, line_starts_of(text), at.line, at.column);
    if (end == std::string_view::npos) return std::nullopt;
    std::size_t start = end;
    while (start > 0 && is_decimal_byte(text[start - 1])) --start;
    while (end < text.size() && is_decimal_byte(text[end])) ++end;
    // Only where a value starts: not the tail of a negative number, a date or a bare word.
    if (start == end || start == 0 || std::string_view(" \t\r\n=[,").find(text[start - 1]) == std::string_view::npos)
        return std::nullopt;
    if (!unsigned_beyond_signed(text.substr(start, end - start))) return std::nullopt;
    return std::pair{start, end};
}

}  // namespace

namespace {

// The text with each control character but the tab shown as its picture (U+2400 and on, U+2421
// for DEL), one column wide as the character was: a NUL in the offending line would end the
// failure text wherever it is read as a C string, before the caret and the reason.
std::string visible(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if ((b < 0x20 && b != '\t') || b == 0x7f) utf8::append(out, b == 0x7f ? char32_t{0x2421} : char32_t{0x2400} + b);
        else out.push_back(c);
    }
    return out;
}

}  // namespace

std::string TomlText::frame(std::string_view message, std::size_t line, std::size_t column) const {
    // The line's text, without its line break.
    std::string_view rest = text_;
    for (std::size_t l = 1; l < line && !rest.empty(); ++l) {
        std::size_t nl = rest.find('\n');
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    }
    std::string_view line_text = rest.substr(0, rest.find('\n'));
    if (!line_text.empty() && line_text.back() == '\r') line_text.remove_suffix(1);

    std::string number = std::to_string(line);
    std::string gutter(number.size(), ' ');
    return fmt::format("TOML parse error at line {}, column {}\n{} |\n{} | {}\n{} | {}^\n{}\n", line, column, gutter,
                       number, visible(line_text), gutter, std::string(column > 0 ? column - 1 : 0, ' '),
                       visible(message));
}

void TomlText::fail(std::string_view message, const toml::source_position& at) const {
    std::size_t line = has_position(at) ? at.line : 1;
    std::size_t column = has_position(at) ? at.column : 1;
    throw ReadError(std::string(message), frame(message, line, column), line, column);
}

std::optional<std::uint64_t> TomlText::unsigned_integer_at(const toml::source_position& at) const {
    if (line_starts_.empty()) line_starts_ = line_starts_of(text_);
    std::size_t start = offset_of(text_, line_starts_, at.line, at.column);
    if (start == std::string_view::npos) return std::nullopt;
    std::size_t end = start;
    while (end < text_.size() && is_decimal_byte(text_[end])) ++end;
    return unsigned_beyond_signed(text_.substr(start, end - start));
}

toml::table parse_toml_document(std::string_view text) {
    std::string patched;  // the text with such integers replaced, once one is met
    std::string_view current = text;
    for (;;) {
        try {
            return toml::parse(current);
        } catch (const toml::parse_error& e) {
            auto literal = unsigned_literal_before(current, e.source().begin);
            if (!literal) TomlText(text).fail(e.description(), e.source().begin);
            if (patched.empty()) {
                patched.assign(text);
                current = patched;
            }
            auto [start, end] = *literal;
            patched[start] = '0';
            std::fill(patched.begin() + static_cast<std::ptrdiff_t>(start + 1),
                      patched.begin() + static_cast<std::ptrdiff_t>(end), ' ');
        }
    }
}

TomlSource::TomlSource(const toml::node& node, const TomlText& doc, toml::source_position fallback)
    : n_(&node), doc_(&doc), pos_(has_position(node.source().begin) ? node.source().begin : fallback) {}

TomlSource::Object::Object(const TomlSource& table) : table_(table) {
    const toml::table* t = table.n_->as_table();
    entries_.reserve(t->size());
    for (auto&& [key, value] : *t) entries_.emplace_back(&key, &value);
    // The table keeps its keys sorted; readers take them in the order they stand in the text.
    std::stable_sort(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
        const auto& pa = a.first->source().begin;
        const auto& pb = b.first->source().begin;
        return pa.line != pb.line ? pa.line < pb.line : pa.column < pb.column;
    });
}

std::optional<std::uint64_t> TomlSource::above_signed_range() const {
    // Such an integer was parsed as a 0 (see parse_toml_document).
    const auto* i = n_->as_integer();
    if (!i || i->get() != 0) return std::nullopt;
    return doc_->unsigned_integer_at(n_->source().begin);
}

Unexpected TomlSource::unexpected() const {
    switch (n_->type()) {
        case toml::node_type::string: return Unexpected::of_string(n_->as_string()->get());
        case toml::node_type::integer:
            if (auto big = above_signed_range()) return Unexpected::of_uint(*big);
            return Unexpected::of_int(n_->as_integer()->get());
        case toml::node_type::floating_point: return Unexpected::of_float(n_->as_floating_point()->get());
        case toml::node_type::boolean: return Unexpected::of_bool(n_->as_boolean()->get());
        case toml::node_type::array: return Unexpected::sequence();
        default: return Unexpected::map();  // tables, and date-times (read like tables)
    }
}

void TomlSource::fail_invalid_type(std::string_view expected) const {
    fail(invalid_type_text(unexpected(), expected));
}

void TomlSource::fail_invalid_value(std::string_view expected) const {
    fail(invalid_value_text(unexpected(), expected));
}

void TomlSource::read_any(nlohmann::json& out) const {
    switch (n_->type()) {
        case toml::node_type::table: {
            out = nlohmann::json::object();
            Object obj(*this);
            std::string_view key;
            while (obj.next_key(key)) obj.value().read_any(out[std::string(key)]);
            return;
        }
        case toml::node_type::array: {
            out = nlohmann::json::array();
            Array arr(*this);
            while (arr.next()) arr.elem().read_any(out.emplace_back());
            return;
        }
        case toml::node_type::string: out = n_->as_string()->get(); return;
        case toml::node_type::integer:
            if (auto big = above_signed_range()) out = *big;
            else out = n_->as_integer()->get();
            return;
        case toml::node_type::floating_point: out = n_->as_floating_point()->get(); return;
        case toml::node_type::boolean: out = n_->as_boolean()->get(); return;
        default: {
            // Dates and times become their TOML text.
            std::ostringstream text;
            if (const auto* d = n_->as_date()) text << d->get();
            else if (const auto* t = n_->as_time()) text << t->get();
            else if (const auto* dt = n_->as_date_time()) text << dt->get();
            out = text.str();
        }
    }
}

std::size_t TomlSource::read_keyword(const KeywordInfo& info) const {
    auto lookup = [&](std::string_view text) -> std::size_t {
        for (std::size_t i = 0; i < info.spellings.size(); ++i)
            if (info.spellings[i] == text) return i;
        fail(unknown_variant_text(text, info.spellings));
    };
    if (const auto* s = n_->as_string()) return lookup(s->get());
    if (const auto* t = n_->as_table()) {
        if (t->empty())
            fail(info.family == Family::settings ? "wanted exactly 1 element, found 0 elements"
                                                 : "expected table with exactly 1 entry, found empty table");
        if (t->size() > 1) fail("wanted exactly 1 element, more than 1 element");
        return lookup(t->begin()->first.str());
    }
    fail("wanted string or table");
}

}  // namespace qm::records
