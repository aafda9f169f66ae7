#pragma once
// Writing declared records as TOML documents, keeping field order: the plain keys of a table in
// declaration order, then its nested tables ([name]) and lists of tables ([[name]]) in declaration
// order. Maps are tables, an empty table or list stays inline (key = {} / key = []), and a key
// whose optional value is absent is left out. Needs no TOML parser.
//
// The pretty form (TomlFormat::multiline_arrays) writes an array of two or more values standing
// as `key = [...]` one element a line, indented by four blanks and each followed by a comma:
//
//   days = [
//       1,
//       5,
//   ]
//
// Empty and one-element arrays, and arrays inside inline tables or other arrays, stay on one line.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/records/record.hpp"

namespace qm::records {

struct TomlFormat {
    bool multiline_arrays = false;
};

// A writer (the interface JsonWriter has) that collects the value as a tree, then prints it.
class TomlWriter {
public:
    explicit TomlWriter(TomlFormat format = {});
    ~TomlWriter();
    TomlWriter(const TomlWriter&) = delete;
    TomlWriter& operator=(const TomlWriter&) = delete;

    bool sorted_keys() const { return false; }

    // An absent value: the key it belongs to is left out (refused inside arrays and at the top).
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
    void any(const nlohmann::json& v);

    // The document; the value written must have been a table (a record or a map).
    std::string document() const;

    struct Node;

private:
    void place(Node node);

    TomlFormat format_;
    std::vector<Node*> stack_;
    std::string pending_key_;
    Node* root_;
};

// Appends a TOML basic string ("..." with escapes); throws WriteError on invalid UTF-8.
void append_toml_string(std::string& out, std::string_view s);

template <class T>
std::string to_toml(const T& value, TomlFormat format = {}) {
    TomlWriter w(format);
    Codec<T>::write(w, value);
    return w.document();
}

}  // namespace qm::records
