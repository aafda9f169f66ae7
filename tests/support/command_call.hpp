#pragma once
// Calling a command through the dispatcher as the front end does, and reading its answer
// exactly as it goes out: success or failure, and the JSON text (its keys in written order:
// keys_of() from text.hpp).
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dispatch_call.hpp"
#include "text.hpp"

namespace qm::test {

using Ordered = nlohmann::ordered_json;

using Wire = BasicWire<Ordered>;
using WireWaiter = AnswerWaiter<Ordered>;

inline Wire call(const std::string& name, call::Json args) { return dispatch_call<Ordered>(name, std::move(args)); }

// A successful call's value.
inline Ordered result(const std::string& name, call::Json args) { return call_result<Ordered>(name, std::move(args)); }

// A failed call's text.
inline std::string failure(const std::string& name, call::Json args) { return call_failure(name, std::move(args)); }

}  // namespace qm::test
