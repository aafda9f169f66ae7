#include "core/records/json_writer.hpp"

#include <charconv>
#include <cmath>

#include "core/platform/utf8.hpp"
#include "core/records/any_value.hpp"
#include "core/records/json_scan.hpp"
#include "core/records/number_text.hpp"
#include "core/records/read_error.hpp"

namespace qm::records {
namespace {

template <class I>
void append_integer(std::string& out, I v) {
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

// NaN and the infinities have no JSON form: they are written as null.
template <class F>
void append_number(std::string& out, F v, bool canonical) {
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    if (canonical) append_shortest(out, v, kCanonicalMaxPlainExponent, true);
    else append_shortest(out, v, kWriterMaxPlainExponent);
}

}  // namespace

void append_json_string(std::string& out, std::string_view s) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    const auto* start = p;
    while (p != end) {
        p = detail::skip_plain_words(p, end);
        if (p == end) break;
        unsigned char c = *p;
        if (c >= 0x80) {
            std::size_t n = utf8::sequence_length(p, static_cast<std::size_t>(end - p));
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
    if (pretty()) newline_indent(first_.size());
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
    append_integer(out_, v);
}

void JsonWriter::uinteger(std::uint64_t v) {
    before_value();
    append_integer(out_, v);
}

void JsonWriter::number(double v) {
    before_value();
    append_number(out_, v, format_.canonical);
}

void JsonWriter::number(float v) {
    before_value();
    append_number(out_, v, format_.canonical);
}

void JsonWriter::string(std::string_view v) {
    before_value();
    append_json_string(out_, v);
}

void JsonWriter::begin_object() {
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
    if (pretty()) newline_indent(first_.size());
    append_json_string(out_, k);
    out_ += pretty() ? ": " : ":";
    after_key_ = true;
}

void JsonWriter::end_object() {
    bool empty = first_.back() == '1';
    first_.pop_back();
    if (pretty() && !empty) newline_indent(first_.size());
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
    if (pretty() && !empty) newline_indent(first_.size());
    out_ += ']';
}

void JsonWriter::any(const nlohmann::json& v) { write_any(*this, v); }

void write_canonical_json(std::string& out, const nlohmann::json& value) {
    JsonWriter w(out, {.canonical = true});
    w.any(value);
}

}  // namespace qm::records
