#pragma once
// Turning a command's answer into the JSON text that goes back to its caller, without throwing.
#include <expected>
#include <string>
#include <string_view>

#include "core/call/call.hpp"

namespace qm::call {

// The value as compact JSON text, or the JSON writer's message when it cannot be written
// (a string that is not valid UTF-8).
std::expected<std::string, std::string> to_wire(const Json& value) noexcept;

// A failure text as it goes out: a JSON string, bytes that are not UTF-8 replaced by U+FFFD.
WireAnswer failure_answer(std::string_view text) noexcept;

}  // namespace qm::call
