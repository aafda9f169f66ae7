#pragma once
// Turning a command's answer into the JSON text that goes back to its caller, without throwing.
#include <expected>
#include <string>

#include "ipc/call.hpp"

namespace qm::ipc {

// The value as compact JSON text, or the JSON writer's message when it cannot be written
// (a string that is not valid UTF-8).
std::expected<std::string, std::string> to_wire(const Json& value) noexcept;

// One answer as it goes out. A result that cannot be written turns into a failure carrying the
// writer's message; bytes of a failure text that are not UTF-8 become U+FFFD, so a failure
// always reaches the caller.
struct WireAnswer {
    bool ok = false;
    std::string json;  // the result, or the failure as a JSON string
};
WireAnswer wire_answer(bool ok, const Json& value) noexcept;

}  // namespace qm::ipc
