#pragma once
// Writing JSON text: compact, two-space pretty, sorted-key and canonical forms.
//
// Floats are written in their shortest round-trip text (plain decimal for decimal exponents in
// [-5, 16], a whole number with ".0", otherwise "1e21" / "1.5e-7"); NaN and infinities as null.
// Strings are escaped minimally (\" \\ \b \f \n \r \t and \u00xx for other control characters,
// every other byte as it is); a string that is not UTF-8 throws WriteError "invalid UTF-8 in
// string".
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qm::records {

struct JsonFormat {
    // Each key and array element on its own line, indented by two spaces per level, "key": value.
    bool pretty = false;
    // Every object's keys in ascending byte order, nested ones too (values sent over the bridge).
    bool sorted_keys = false;
    // The one byte form of a value that signatures and digests are computed over, so that a
    // signer elsewhere produces the same bytes: compact (`pretty` is ignored), keys sorted as
    // above, integers in plain decimal, floats in their shortest round-trip digits laid out
    // plainly for decimal exponents in [-5, 15] (1.0, 100.0, 0.00001, 1000000000000000.0) and
    // otherwise with a signed exponent (1e+16, 1.5e+16, 1e-6).
    bool canonical = false;
};

class JsonWriter {
public:
    explicit JsonWriter(std::string& out, JsonFormat format = {}) : out_(out), format_(format) {}

    bool sorted_keys() const { return format_.sorted_keys || format_.canonical; }

    void null();
    void boolean(bool v);
    void integer(std::int64_t v);
    void uinteger(std::uint64_t v);
    void number(double v);
    void number(float v);
    void string(std::string_view v);

    void begin_object();
    void key(std::string_view k);
    void end_object();
    void begin_array();
    void end_array();

    // Any parsed JSON value (its objects are already in key order).
    void any(const nlohmann::json& v);

private:
    bool pretty() const { return format_.pretty && !format_.canonical; }
    void before_value();
    void newline_indent(std::size_t depth);
    void quoted(std::string_view s);

    std::string& out_;
    JsonFormat format_;
    std::string first_;  // per open container: '1' while nothing was written into it
    bool after_key_ = false;
};

// Appends the escaped string in quotes; throws WriteError on invalid UTF-8.
void append_json_string(std::string& out, std::string_view s);

// Appends the canonical text of a parsed JSON value (JsonFormat::canonical). A value read from
// JSON text always has one: its strings are UTF-8 and its numbers finite.
void write_canonical_json(std::string& out, const nlohmann::json& value);

}  // namespace qm::records
