#pragma once
// Reading typed values out of an already parsed JSON value, with the exact failure texts the
// rest of the program shows ("invalid type: string \"x\", expected u32" and the like).
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qm::records {

// A value that does not fit the type asked for. what() is the full description.
struct ReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// How a JSON value is named in a failure text: "string \"x\"", "integer `5`",
// "floating point `1.5`", "boolean `true`", "null", "sequence", "map".
std::string describe_unexpected(const nlohmann::json& value);

// "invalid type: <unexpected>, expected <expected>"
[[noreturn]] void fail_invalid_type(const nlohmann::json& value, std::string_view expected);
// "invalid value: <unexpected>, expected <expected>"
[[noreturn]] void fail_invalid_value(const nlohmann::json& value, std::string_view expected);

template <class T>
struct ValueReader;  // specialised per type: static T read(const nlohmann::json&)

template <class T>
T read_value(const nlohmann::json& value) {
    return ValueReader<T>::read(value);
}

template <>
struct ValueReader<std::string> {
    static std::string read(const nlohmann::json& v);
};
template <>
struct ValueReader<bool> {
    static bool read(const nlohmann::json& v);
};
template <>
struct ValueReader<double> {
    static double read(const nlohmann::json& v);
};
template <>
struct ValueReader<float> {
    static float read(const nlohmann::json& v);
};
template <>
struct ValueReader<nlohmann::json> {
    static nlohmann::json read(const nlohmann::json& v) { return v; }
};

// Integers: the expected text is the type's short name ("u32", "i64", "usize", ...).
template <class T>
    requires std::is_integral_v<T> && (!std::is_same_v<T, bool>)
struct ValueReader<T> {
    static T read(const nlohmann::json& v);
};

template <class T>
struct ValueReader<std::optional<T>> {
    static std::optional<T> read(const nlohmann::json& v) {
        if (v.is_null()) return std::nullopt;
        return ValueReader<T>::read(v);
    }
};

template <class T>
struct ValueReader<std::vector<T>> {
    static std::vector<T> read(const nlohmann::json& v) {
        if (!v.is_array()) fail_invalid_type(v, "a sequence");
        std::vector<T> out;
        out.reserve(v.size());
        for (const auto& item : v) out.push_back(ValueReader<T>::read(item));
        return out;
    }
};

template <class T>
struct ValueReader<std::map<std::string, T>> {
    static std::map<std::string, T> read(const nlohmann::json& v) {
        if (!v.is_object()) fail_invalid_type(v, "a map");
        std::map<std::string, T> out;
        for (auto it = v.begin(); it != v.end(); ++it) out.emplace(it.key(), ValueReader<T>::read(it.value()));
        return out;
    }
};

// Explicit instantiations live in value_reader.cpp for these integer types.
extern template struct ValueReader<std::int8_t>;
extern template struct ValueReader<std::int16_t>;
extern template struct ValueReader<std::int32_t>;
extern template struct ValueReader<std::int64_t>;
extern template struct ValueReader<std::uint8_t>;
extern template struct ValueReader<std::uint16_t>;
extern template struct ValueReader<std::uint32_t>;
extern template struct ValueReader<std::uint64_t>;

}  // namespace qm::records
