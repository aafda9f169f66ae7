#pragma once
// The record writer that builds a JSON value instead of text: to_value(record) is the value that
// reading to_json(record) (core/records/record.hpp) back would give (a key written twice keeps its later value, integers
// of either sign, floats as their written digits read back, NaN and the infinities as null),
// without the text. A string or key that is not UTF-8 throws WriteError, as the text writer does.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/records/record.hpp"

namespace qm::records {

class JsonValueWriter {
public:
    explicit JsonValueWriter(nlohmann::json& out) : out_(out) {}

    bool sorted_keys() const { return false; }  // the value's objects sort their keys themselves

    void null() { place() = nullptr; }
    void boolean(bool v) { place() = v; }
    void integer(std::int64_t v);
    void uinteger(std::uint64_t v) { place() = v; }
    void number(double v);
    void number(float v);
    void string(std::string_view v);

    void begin_object();
    void key(std::string_view k);
    void end_object() { open_.pop_back(); }
    void begin_array();
    void end_array() { open_.pop_back(); }

    // Any parsed JSON value, as the text writer writes it (a binary value as its byte numbers).
    void any(const nlohmann::json& v);

private:
    // Where the next value goes: the top level, the next element of the open array, or the
    // open object's member under the last key.
    nlohmann::json& place();

    nlohmann::json& out_;
    std::vector<nlohmann::json*> open_;  // the containers being filled, innermost last
    std::string key_;
};

template <class T>
nlohmann::json to_value(const T& value) {
    nlohmann::json out;
    JsonValueWriter w(out);
    Codec<T>::write(w, value);
    return out;
}

}  // namespace qm::records
