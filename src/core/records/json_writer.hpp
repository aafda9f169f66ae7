#pragma once
// Writing JSON text: compact, two-space pretty, and sorted-key forms.
//
// Floats are written in their shortest round-trip text (plain decimal for decimal exponents in
// [-5, 16], a whole number with ".0", otherwise "1e21" / "1.5e-7"); NaN and infinities as null.
// Strings are escaped minimally (\" \\ \b \f \n \r \t and \u00xx for other control characters);
// a string that is not UTF-8 throws WriteError "invalid UTF-8 in string".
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
};

class JsonWriter {
public:
    explicit JsonWriter(std::string& out, JsonFormat format = {}) : out_(out), format_(format) {}

    bool sorted_keys() const { return format_.sorted_keys; }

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

}  // namespace qm::records
