/*
 * Writes JSON text straight into one string as the calls come in, with no tree in between. Each
 * value first passes before_value, which places the comma and line break from a stack of flags,
 * one per open container. key does that work for object members and marks that the next value
 * belongs behind the colon. Calls must nest properly: a key needs an open object, and each begin
 * needs its end.
 */
#include "records/json_writer.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "records/number_text.hpp"
#include "records/read_error.hpp"

namespace qm::records {
namespace {

// Length of the valid UTF-8 sequence starting at s[0] (a byte >= 0x80), 0 when invalid.
std::size_t utf8_length(const unsigned char* s, std::size_t avail) {
    unsigned char c = s[0];
    std::size_t need;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        need = 1;
    } else if (c == 0xE0) {
        need = 2;
        lo = 0xA0;
    } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
        need = 2;
    } else if (c == 0xED) {
        need = 2;
        hi = 0x9F;
    } else if (c == 0xF0) {
        need = 3;
        lo = 0x90;
    } else if (c >= 0xF1 && c <= 0xF3) {
        need = 3;
    } else if (c == 0xF4) {
        need = 3;
        hi = 0x8F;
    } else {
        return 0;
    }
    // avail counts the lead byte too, so need + 1 bytes must be there; this also keeps the loop
    // below inside the text.
    if (need >= avail) return 0;
    for (std::size_t k = 1; k <= need; ++k) {
        unsigned char min = k == 1 ? lo : 0x80;
        unsigned char max = k == 1 ? hi : 0xBF;
        if (s[k] < min || s[k] > max) return 0;
    }
    return need + 1;
}

// Tells whether any of eight bytes is a quote, a backslash, below 0x20 or at least 0x80. XOR with
// a repeated character turns a match into a zero byte, which has_zero finds. A borrow can flag a
// byte above a real match as well, but not where there is no match, so the yes or no is exact and
// does not depend on byte order.
inline bool needs_care(std::uint64_t w) {
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t high = 0x8080808080808080ull;
    auto has_zero = [](std::uint64_t x) { return (x - ones) & ~x & high; };
    std::uint64_t below_space = (w - ones * 0x20) & ~w & high;
    return (has_zero(w ^ (ones * '"')) | has_zero(w ^ (ones * '\\')) | below_space | (w & high)) != 0;
}

}  // namespace

// Copies plain runs whole: start marks the first byte not yet copied and p the reading point, so
// text is appended only at an escape and at the end. Invalid UTF-8 throws WriteError, and out then
// keeps what was already added.
void append_json_string(std::string& out, std::string_view s) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    const auto* start = p;
    while (p != end) {
        while (end - p >= 8) {
            std::uint64_t w;
            // memcpy, because p may stand at any alignment.
            std::memcpy(&w, p, 8);
            if (needs_care(w)) break;
            p += 8;
        }
        if (p == end) break;
        unsigned char c = *p;
        if (c >= 0x80) {
            std::size_t n = utf8_length(p, static_cast<std::size_t>(end - p));
            if (n == 0) throw WriteError("invalid UTF-8 in string");
            p += n;
            continue;
        }
        if (c >= 0x20 && c != '"' && c != '\\') {
            ++p;
            continue;
        }
        out.append(reinterpret_cast<const char*>(start), static_cast<std::size_t>(p - start));
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: {
                char esc[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
                out.append(esc, 6);
            }
        }
        start = ++p;
    }
    out.append(reinterpret_cast<const char*>(start), static_cast<std::size_t>(p - start));
    out += '"';
}

void JsonWriter::newline_indent(std::size_t depth) {
    out_ += '\n';
    out_.append(depth * 2, ' ');
}

// Puts the separator due before a value. Behind a key only the mark is cleared, since key has
// written the comma already. In the array [1,2] the flag is '1' before the first number and turns
// to '0' without a comma; the second number finds '0' and gets one.
void JsonWriter::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (first_.empty()) return;  // the top-level value
    if (first_.back() == '1') {
        first_.back() = '0';
    } else {
        out_ += ',';
    }
    if (format_.pretty) newline_indent(first_.size());
}

void JsonWriter::null() {
    before_value();
    out_ += "null";
}

void JsonWriter::boolean(bool v) {
    before_value();
    out_ += v ? "true" : "false";
}

void JsonWriter::integer(std::int64_t v) {
    before_value();
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, res.ptr);
}

void JsonWriter::uinteger(std::uint64_t v) {
    before_value();
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, res.ptr);
}

void JsonWriter::number(double v) {
    before_value();
    // JSON has no NaN or infinity.
    if (!std::isfinite(v)) {
        out_ += "null";
        return;
    }
    append_shortest(out_, v, kWriterMaxPlainExponent);
}

void JsonWriter::number(float v) {
    before_value();
    if (!std::isfinite(v)) {
        out_ += "null";
        return;
    }
    append_shortest(out_, v, kWriterMaxPlainExponent);
}

void JsonWriter::string(std::string_view v) {
    before_value();
    append_json_string(out_, v);
}

void JsonWriter::begin_object() {
    // Runs before the push, since the comma and indent belong to the enclosing container.
    before_value();
    out_ += '{';
    first_ += '1';
}

void JsonWriter::key(std::string_view k) {
    if (first_.back() == '1') {
        first_.back() = '0';
    } else {
        out_ += ',';
    }
    if (format_.pretty) newline_indent(first_.size());
    append_json_string(out_, k);
    out_ += format_.pretty ? ": " : ":";
    after_key_ = true;
}

void JsonWriter::end_object() {
    // A flag still at '1' means no member was written, so pretty output stays {} on one line. The
    // pop comes before the indent so that the brace lines up with the outer depth.
    bool empty = first_.back() == '1';
    first_.pop_back();
    if (format_.pretty && !empty) newline_indent(first_.size());
    out_ += '}';
}

void JsonWriter::begin_array() {
    before_value();
    out_ += '[';
    first_ += '1';
}

void JsonWriter::end_array() {
    bool empty = first_.back() == '1';
    first_.pop_back();
    if (format_.pretty && !empty) newline_indent(first_.size());
    out_ += ']';
}

// Recurses once per level of nesting, so stack use follows the depth of the value. Binary data
// becomes an array of numbers from 0 to 255.
void JsonWriter::any(const nlohmann::json& v) {
    using value_t = nlohmann::json::value_t;
    switch (v.type()) {
        case value_t::null:
        case value_t::discarded: null(); return;
        case value_t::boolean: boolean(v.get<bool>()); return;
        case value_t::number_integer: integer(v.get<std::int64_t>()); return;
        case value_t::number_unsigned: uinteger(v.get<std::uint64_t>()); return;
        case value_t::number_float: number(v.get<double>()); return;
        case value_t::string: string(v.get_ref<const std::string&>()); return;
        case value_t::array:
            begin_array();
            for (const auto& item : v) any(item);
            end_array();
            return;
        case value_t::binary:
            begin_array();
            for (auto byte : v.get_binary()) uinteger(byte);
            end_array();
            return;
        case value_t::object:
            begin_object();
            for (auto it = v.begin(); it != v.end(); ++it) {
                key(it.key());
                any(it.value());
            }
            end_object();
            return;
    }
}

}  // namespace qm::records
