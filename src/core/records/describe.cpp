/*
 * Builds the words that failure texts use for a value met in the wrong place, and the constructors
 * of the error that carries them. A parsed JSON value goes through unexpected_of into an
 * Unexpected, which describe turns into a phrase that invalid_type_text and invalid_value_text set
 * into a sentence. The texts for unknown fields and variants share backquoted_list instead.
 * Nothing is kept between calls, but an Unexpected of kind string only views its text, so it has
 * to be described while that text is alive.
 */
#include "core/records/describe.hpp"

#include <cmath>

#include <fmt/format.h>

#include "core/platform/utf8.hpp"
#include "core/records/number_text.hpp"
#include "core/records/read_error.hpp"

namespace qm::records {

// The base class is initialized before message_, so it copies the text before the move empties the
// parameter.
ReadError::ReadError(std::string message) : std::runtime_error(message), message_(std::move(message)) {}

// what() gives full_text, while message_ keeps the bare message without the position.
ReadError::ReadError(std::string message, const std::string& full_text, std::size_t line, std::size_t column)
    : std::runtime_error(full_text), message_(std::move(message)), line_(line), column_(column) {}

std::string debug_quoted(std::string_view s) {
    std::string out = "\"";
    std::size_t i = 0;
    while (i < s.size()) {
        // A byte that starts no well-formed sequence shows as U+FFFD, and the next byte is looked at.
        auto d = utf8::decode_at(s, i);
        char32_t cp = d ? d->value : 0xFFFD;
        // A failed decode still advances by one byte, so the loop ends on any input.
        i += d ? d->length : 1;
        switch (cp) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            // Writes a backslash and the digit 0, not a NUL byte.
            case 0: out += "\\0"; break;
            default:
                if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) {
                    out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(cp));
                } else {
                    utf8::append(out, cp);
                }
        }
    }
    out += '"';
    return out;
}

// NaN is tested first and shows without its sign; infinities keep theirs.
std::string display_float(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    std::string out;
    append_shortest(out, v, 15);
    return out;
}

std::string describe(const Unexpected& value) {
    using Kind = Unexpected::Kind;
    switch (value.kind) {
        case Kind::null: return "null";
        case Kind::boolean: return value.boolean ? "boolean `true`" : "boolean `false`";
        case Kind::integer: return fmt::format("integer `{}`", value.integer);
        // Signed and unsigned values read alike in the text, so the split matters only for holding
        // numbers above the signed range.
        case Kind::unsigned_integer: return fmt::format("integer `{}`", value.unsigned_integer);
        case Kind::floating: return fmt::format("floating point `{}`", display_float(value.floating));
        case Kind::string: return "string " + debug_quoted(value.string);
        case Kind::sequence: return "sequence";
        case Kind::map: return "map";
    }
    // Reached only by a kind outside the enumerators.
    return "null";
}

Unexpected unexpected_of(const nlohmann::json& value) {
    using value_t = nlohmann::json::value_t;
    switch (value.type()) {
        case value_t::boolean: return Unexpected::of_bool(value.get<bool>());
        case value_t::number_integer: return Unexpected::of_int(value.get<std::int64_t>());
        case value_t::number_unsigned: return Unexpected::of_uint(value.get<std::uint64_t>());
        case value_t::number_float: return Unexpected::of_float(value.get<double>());
        // No copy is made: the result views the string inside `value` and must not outlive it.
        case value_t::string: return Unexpected::of_string(value.get_ref<const std::string&>());
        case value_t::array:
        case value_t::binary: return Unexpected::sequence();
        case value_t::object: return Unexpected::map();
        case value_t::null:
        case value_t::discarded: break;
    }
    return Unexpected::null();
}

std::string describe_unexpected(const nlohmann::json& value) { return describe(unexpected_of(value)); }

std::string invalid_type_text(const Unexpected& found, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", describe(found), expected);
}

std::string invalid_value_text(const Unexpected& found, std::string_view expected) {
    return fmt::format("invalid value: {}, expected {}", describe(found), expected);
}

std::string backquoted_list(std::span<const std::string_view> names) {
    std::string out;
    if (names.size() == 1) return fmt::format("`{}`", names[0]);
    if (names.size() == 2) return fmt::format("`{}` or `{}`", names[0], names[1]);
    // An empty list gives empty text, which is why the callers below handle that case before
    // building "expected ...".
    if (names.empty()) return out;
    out = "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) out += ", ";
        out += '`';
        out += names[i];
        out += '`';
    }
    return out;
}

// The key goes in as it is, without the escaping debug_quoted does.
std::string unknown_field_text(std::string_view key, std::span<const std::string_view> keys) {
    if (keys.empty()) return fmt::format("unknown field `{}`, there are no fields", key);
    return fmt::format("unknown field `{}`, expected {}", key, backquoted_list(keys));
}

std::string unknown_variant_text(std::string_view name, std::span<const std::string_view> names) {
    if (names.empty()) return fmt::format("unknown variant `{}`, there are no variants", name);
    return fmt::format("unknown variant `{}`, expected {}", name, backquoted_list(names));
}

}  // namespace qm::records
