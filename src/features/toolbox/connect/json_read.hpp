#pragma once
// Reading members of a service's JSON answer the tolerant way the connectors map items: a path of
// member names (and array indices) through objects and arrays; anything missing or of another
// type gives the caller's default.
#include <cstddef>
#include <initializer_list>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

namespace qm::toolbox {

using JsonStep = std::variant<const char*, std::size_t>;

// The value at the path, or nullptr when a step is missing or does not fit its value.
inline const nlohmann::json* json_at(const nlohmann::json& root, std::initializer_list<JsonStep> path) {
    const nlohmann::json* at = &root;
    for (const JsonStep& step : path) {
        if (const char* const* name = std::get_if<const char*>(&step)) {
            if (!at->is_object()) return nullptr;
            auto it = at->find(*name);
            if (it == at->end()) return nullptr;
            at = &*it;
        } else {
            const std::size_t index = std::get<std::size_t>(step);
            if (!at->is_array() || index >= at->size()) return nullptr;
            at = &(*at)[index];
        }
    }
    return at;
}

// The text at the path, or `fallback` when there is no JSON string there.
inline std::string json_text(const nlohmann::json& root, std::initializer_list<JsonStep> path,
                             const std::string& fallback = {}) {
    const nlohmann::json* v = json_at(root, path);
    return v && v->is_string() ? v->get<std::string>() : fallback;
}

// The array at the path, or nullptr.
inline const nlohmann::json* json_array(const nlohmann::json& root, std::initializer_list<JsonStep> path) {
    const nlohmann::json* v = json_at(root, path);
    return v && v->is_array() ? v : nullptr;
}

// True only when the value at the path is the JSON value true.
inline bool json_true(const nlohmann::json& root, std::initializer_list<JsonStep> path) {
    const nlohmann::json* v = json_at(root, path);
    return v && v->is_boolean() && v->get<bool>();
}

}  // namespace qm::toolbox
