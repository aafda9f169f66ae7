#pragma once
// Calling a command through the dispatcher as the front end does, and reading its answer
// exactly as it goes out: success or failure, and the JSON text.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dispatch_call.hpp"

namespace qm::test {

using Ordered = nlohmann::ordered_json;

using Wire = BasicWire<Ordered>;
using WireWaiter = AnswerWaiter<Ordered>;

inline Wire call(const std::string& name, ipc::Json args) { return dispatch_call<Ordered>(name, std::move(args)); }

// A successful call's value.
inline Ordered result(const std::string& name, ipc::Json args) { return call_result<Ordered>(name, std::move(args)); }

// A failed call's text.
inline std::string failure(const std::string& name, ipc::Json args) { return call_failure(name, std::move(args)); }

inline std::vector<std::string> keys_of(const Ordered& object) {
    std::vector<std::string> keys;
    for (const auto& [k, v] : object.items()) keys.push_back(k);
    return keys;
}

}  // namespace qm::test
