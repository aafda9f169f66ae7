#pragma once
// How failure texts name what was found and what was expected: "string \"x\"", "integer `5`",
// "floating point `1.5`", "boolean `true`", "null", "sequence", "map"; key and variant lists in
// backquotes ("`a`", "`a` or `b`", "one of `a`, `b`, `c`").
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qm::records {

// A value met where something else was expected, as the failure texts describe it.
struct Unexpected {
    enum class Kind : std::uint8_t { null, boolean, integer, unsigned_integer, floating, string, sequence, map };
    Kind kind = Kind::null;
    bool boolean = false;
    std::int64_t integer = 0;
    std::uint64_t unsigned_integer = 0;
    double floating = 0;
    std::string_view string;

    static Unexpected null() { return {}; }
    static Unexpected of_bool(bool b) { Unexpected u; u.kind = Kind::boolean; u.boolean = b; return u; }
    static Unexpected of_int(std::int64_t i) { Unexpected u; u.kind = Kind::integer; u.integer = i; return u; }
    static Unexpected of_uint(std::uint64_t i) { Unexpected u; u.kind = Kind::unsigned_integer; u.unsigned_integer = i; return u; }
    static Unexpected of_float(double f) { Unexpected u; u.kind = Kind::floating; u.floating = f; return u; }
    static Unexpected of_string(std::string_view s) { Unexpected u; u.kind = Kind::string; u.string = s; return u; }
    static Unexpected sequence() { Unexpected u; u.kind = Kind::sequence; return u; }
    static Unexpected map() { Unexpected u; u.kind = Kind::map; return u; }
};

std::string describe(const Unexpected& value);
// The same description for a parsed JSON value.
std::string describe_unexpected(const nlohmann::json& value);
Unexpected unexpected_of(const nlohmann::json& value);

// "invalid type: <found>, expected <expected>" and "invalid value: <found>, expected <expected>".
std::string invalid_type_text(const Unexpected& found, std::string_view expected);
std::string invalid_value_text(const Unexpected& found, std::string_view expected);

// A string in double quotes with debug escaping: \" \\ \n \r \t \0 and \u{hex} for the other
// control characters; bytes that are not UTF-8 show as U+FFFD.
std::string debug_quoted(std::string_view s);

// A float as failure texts show it: the shortest text that reads back, always with a point or an
// exponent (1.0, 0.00001, 1e-6, 1e16, 1.5e300); NaN, inf and -inf.
std::string display_float(double v);

// Names in backquotes: one alone, two joined by " or ", three or more after "one of " separated
// by ", ". Empty for no names.
std::string backquoted_list(std::span<const std::string_view> names);

// "unknown field `k`, expected …" / "unknown field `k`, there are no fields".
std::string unknown_field_text(std::string_view key, std::span<const std::string_view> keys);
// "unknown variant `v`, expected …" / "unknown variant `v`, there are no variants".
std::string unknown_variant_text(std::string_view name, std::span<const std::string_view> names);

}  // namespace qm::records
