#pragma once
// The message a record read fails with, for comparing with the expected text.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/records/record.hpp"

namespace qm::test {

// The reader's message for a JSON text that does not read as a T; "read" when it reads.
template <class T>
std::string json_read_failure(std::string_view text) {
    try {
        (void)records::from_json<T>(text);
    } catch (const records::ReadError& e) {
        return e.message();
    }
    return "read";
}

// The same for a command argument: the JSON text parsed first, then read as a T.
template <class T>
std::string value_read_failure(std::string_view text) {
    try {
        (void)records::from_value<T>(nlohmann::json::parse(text));
    } catch (const records::ReadError& e) {
        return e.message();
    }
    return "read";
}

}  // namespace qm::test
