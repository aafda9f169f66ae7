#pragma once
// Writing any parsed JSON value through a record writer (JsonWriter, TomlWriter, or one that
// wraps them): one walk over nlohmann::json's types serves every writer.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace qm::records {

// Objects go out in the value's own key order (nlohmann::json keeps its keys sorted), a binary
// value as the array of its byte numbers, a discarded value as null.
template <class W>
void write_any(W& w, const nlohmann::json& v) {
    using value_t = nlohmann::json::value_t;
    switch (v.type()) {
        case value_t::null:
        case value_t::discarded: w.null(); return;
        case value_t::boolean: w.boolean(v.get<bool>()); return;
        case value_t::number_integer: w.integer(v.get<std::int64_t>()); return;
        case value_t::number_unsigned: w.uinteger(v.get<std::uint64_t>()); return;
        case value_t::number_float: w.number(v.get<double>()); return;
        case value_t::string: w.string(v.get_ref<const std::string&>()); return;
        case value_t::array:
            w.begin_array();
            for (const auto& item : v) write_any(w, item);
            w.end_array();
            return;
        case value_t::binary:
            w.begin_array();
            for (auto byte : v.get_binary()) w.uinteger(byte);
            w.end_array();
            return;
        case value_t::object:
            w.begin_object();
            for (auto it = v.begin(); it != v.end(); ++it) {
                w.key(it.key());
                write_any(w, it.value());
            }
            w.end_object();
            return;
    }
}

}  // namespace qm::records
