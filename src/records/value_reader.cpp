/*
 * Turns parsed JSON values into C++ types without loose conversions, and words the failures. Each
 * reader checks the JSON type first and then, for integers, the range; a mismatch goes to
 * fail_invalid_type or fail_invalid_value, which throw ReadError with a text built by
 * describe_unexpected. The helpers before it render strings and floating-point numbers for that
 * text. Nothing is shared between calls.
 */
#include "records/value_reader.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <type_traits>

#include <fmt/format.h>

namespace qm::records {
namespace {

// Decodes one UTF-8 sequence at `i`; an invalid byte decodes as U+FFFD and advances one byte.
char32_t next_code_point(std::string_view s, size_t& i) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = byte(i);
    auto cont = [&](size_t k) { return i + k < s.size() && (byte(i + k) & 0xC0) == 0x80; };
    if (c < 0x80) {
        i += 1;
        return c;
    }
    if (c >= 0xC2 && c <= 0xDF && cont(1)) {
        char32_t cp = ((c & 0x1F) << 6) | (byte(i + 1) & 0x3F);
        i += 2;
        return cp;
    }
    if (c >= 0xE0 && c <= 0xEF && cont(1) && cont(2)) {
        char32_t cp = ((c & 0x0F) << 12) | ((byte(i + 1) & 0x3F) << 6) | (byte(i + 2) & 0x3F);
        // Overlong forms and surrogates fall through to the one-byte step at the end, so E0 80 80
        // yields three U+FFFD.
        if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) {
            i += 3;
            return cp;
        }
    }
    if (c >= 0xF0 && c <= 0xF4 && cont(1) && cont(2) && cont(3)) {
        char32_t cp = ((c & 0x07) << 18) | ((byte(i + 1) & 0x3F) << 12) | ((byte(i + 2) & 0x3F) << 6) |
                      (byte(i + 3) & 0x3F);
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            i += 4;
            return cp;
        }
    }
    // Unlike utf8::lossy, which replaces a whole broken part at once, this goes on by one byte: a
    // cut-off E2 82 gives two U+FFFD.
    i += 1;
    return 0xFFFD;
}

// Expects a value next_code_point can return, at most U+10FFFF. U+20AC takes the three-byte
// branch: E2 82 AC.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// A string in double quotes with debug escaping: \" \\ \n \r \t \0 and \u{hex} for the other
// control characters; everything else stands as it is.
std::string debug_quoted(std::string_view s) {
    std::string out = "\"";
    size_t i = 0;
    while (i < s.size()) {
        char32_t cp = next_code_point(s, i);
        switch (cp) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case 0: out += "\\0"; break;
            default:
                if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) {
                    out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(cp));
                } else {
                    append_utf8(out, cp);
                }
        }
    }
    out += '"';
    return out;
}

// The shortest text that reads back as the same double, always with a decimal point or an
// exponent: 1.0, 1.5, 0.001, 1e-7, 1.5e300, 12340000000.0.
std::string float_text(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    // signbit rather than v < 0, so that negative zero keeps its sign; the digits below come from
    // the absolute value.
    std::string out = std::signbit(v) ? "-" : "";
    if (v == 0) return out + "0.0";
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
    std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));  // d.ddde±XX
    size_t e_pos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e_pos))
        if (c != '.') digits += c;
    int exp10 = 0;
    std::string_view exp_text = sci.substr(e_pos + 1);
    // from_chars takes a minus sign but no plus, so the exponent of "e+10" must lose its plus to
    // be read.
    if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
    std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exp10);

    const int length = static_cast<int>(digits.size());
    // For 12340000000.0 the text is 1.234e+10: digits 1234, length 4, k = 10 - 3 = 7, kk = 11.
    const int k = exp10 - (length - 1);  // value = digits * 10^k
    const int kk = length + k;           // 10^(kk-1) <= value < 10^kk
    // Whole numbers below 10^16: the digits, k zeros and ".0". 1e15 has kk 16 and is written out;
    // 1e16 has kk 17 and takes the exponent form.
    if (0 <= k && kk <= 16) {
        out += digits;
        out.append(static_cast<size_t>(k), '0');
        out += ".0";
    } else if (0 < kk && kk <= 16) {
        // The point falls inside the digits: 1.5 has digits 15, k = -1 and kk = 1.
        out += digits.substr(0, static_cast<size_t>(kk));
        out += '.';
        out += digits.substr(static_cast<size_t>(kk));
    } else if (-5 < kk && kk <= 0) {
        // Small fractions down to 1e-5: 0.001 has kk = -2, so two zeros stand between the point
        // and the digit; 1e-6 has kk = -5 and goes on to the exponent form.
        out += "0.";
        out.append(static_cast<size_t>(-kk), '0');
        out += digits;
    } else if (length == 1) {
        // A single digit takes no point: 1e-7, not 1.0e-7.
        out += digits;
        out += fmt::format("e{}", kk - 1);
    } else {
        out += digits.substr(0, 1);
        out += '.';
        out += digits.substr(1);
        out += fmt::format("e{}", kk - 1);
    }
    return out;
}

template <class T>
constexpr const char* int_name() {
    if constexpr (std::is_signed_v<T>) {
        if constexpr (sizeof(T) == 1) return "i8";
        else if constexpr (sizeof(T) == 2) return "i16";
        else if constexpr (sizeof(T) == 4) return "i32";
        else return "i64";
    } else {
        if constexpr (sizeof(T) == 1) return "u8";
        else if constexpr (sizeof(T) == 2) return "u16";
        else if constexpr (sizeof(T) == 4) return "u32";
        else return "u64";
    }
}

}  // namespace

std::string describe_unexpected(const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::null: return "null";
        case nlohmann::json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>());
        case nlohmann::json::value_t::number_integer:
            return fmt::format("integer `{}`", value.get<std::int64_t>());
        case nlohmann::json::value_t::number_unsigned:
            return fmt::format("integer `{}`", value.get<std::uint64_t>());
        case nlohmann::json::value_t::number_float:
            return fmt::format("floating point `{}`", float_text(value.get<double>()));
        case nlohmann::json::value_t::string: return "string " + debug_quoted(value.get_ref<const std::string&>());
        case nlohmann::json::value_t::array: return "sequence";
        case nlohmann::json::value_t::object: return "map";
        case nlohmann::json::value_t::binary: return "byte array";
        case nlohmann::json::value_t::discarded: break;
    }
    return "null";
}

void fail_invalid_type(const nlohmann::json& value, std::string_view expected) {
    throw ReadError(fmt::format("invalid type: {}, expected {}", describe_unexpected(value), expected));
}

void fail_invalid_value(const nlohmann::json& value, std::string_view expected) {
    throw ReadError(fmt::format("invalid value: {}, expected {}", describe_unexpected(value), expected));
}

std::string ValueReader<std::string>::read(const nlohmann::json& v) {
    if (!v.is_string()) fail_invalid_type(v, "a string");
    return v.get<std::string>();
}

bool ValueReader<bool>::read(const nlohmann::json& v) {
    if (!v.is_boolean()) fail_invalid_type(v, "a boolean");
    return v.get<bool>();
}

double ValueReader<double>::read(const nlohmann::json& v) {
    // Integers pass too; beyond 2^53 the value may be rounded, as 9007199254740993 has no double
    // of its own.
    if (!v.is_number()) fail_invalid_type(v, "f64");
    return v.get<double>();
}

float ValueReader<float>::read(const nlohmann::json& v) {
    if (!v.is_number()) fail_invalid_type(v, "f32");
    return static_cast<float>(v.get<double>());
}

// Accepts only numbers stored as integers: 5.0 fails as an invalid type, 300 for u8 as an invalid
// value. The parser stores numbers from 0 up as unsigned and negative ones as signed; a signed
// value of 0 or more can still come from a JSON value built in code.
template <class T>
    requires std::is_integral_v<T> && (!std::is_same_v<T, bool>)
T ValueReader<T>::read(const nlohmann::json& v) {
    constexpr const char* name = int_name<T>();
    // Tested first because is_number_integer is true for unsigned values as well, and reading
    // those above the int64 maximum as signed would make them negative.
    if (v.is_number_unsigned()) {
        auto n = v.get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) fail_invalid_value(v, name);
        return static_cast<T>(n);
    }
    if (v.is_number_integer()) {
        auto n = v.get<std::int64_t>();
        if (n < 0) {
            // Any negative value is out of range for an unsigned T; for a signed one the minimum
            // decides, so -129 fails for i8 and -128 passes.
            if constexpr (std::is_unsigned_v<T>) {
                fail_invalid_value(v, name);
            } else if (n < static_cast<std::int64_t>(std::numeric_limits<T>::min())) {
                fail_invalid_value(v, name);
            }
        } else if (static_cast<std::uint64_t>(n) > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
            fail_invalid_value(v, name);
        }
        return static_cast<T>(n);
    }
    fail_invalid_type(v, name);
}

// The body of read is in this file, so other files depend on these instantiations. An integer type
// not listed here compiles against the header but has no definition to link to.
template struct ValueReader<std::int8_t>;
template struct ValueReader<std::int16_t>;
template struct ValueReader<std::int32_t>;
template struct ValueReader<std::int64_t>;
template struct ValueReader<std::uint8_t>;
template struct ValueReader<std::uint16_t>;
template struct ValueReader<std::uint32_t>;
template struct ValueReader<std::uint64_t>;

}  // namespace qm::records
