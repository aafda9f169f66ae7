/*
 * Writes values strictly, so bad text comes back as an error message, but writes failure texts
 * leniently, so reporting that error does not fail on the same bytes.
 */
#include "core/call/wire.hpp"

namespace qm::call {
namespace {

// The library prefixes its messages with "[json.exception.<kind>.<id>] "; callers see the rest.
std::string writer_message(const std::exception& e) {
    std::string text = e.what();
    if (text.starts_with("[json.exception.")) {
        auto close = text.find("] ");
        // Skips both characters of "] ": "[json.exception.type_error.316] invalid" becomes
        // "invalid".
        if (close != std::string::npos) text.erase(0, close + 2);
    }
    return text;
}

}  // namespace

std::expected<std::string, std::string> to_wire(const Json& value) noexcept {
    try {
        return value.dump();
    } catch (const std::exception& e) {
        // Copying the message can itself throw, which would end the program in a noexcept
        // function; the fixed sentence below answers instead.
        try {
            return std::unexpected(writer_message(e));
        } catch (...) {
        }
    } catch (...) {
    }
    return std::unexpected(std::string("the answer could not be written as JSON"));
}

WireAnswer failure_answer(std::string_view text) noexcept {
    try {
        return {false, Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace)};
    } catch (...) {
        // Already JSON text, hence the escaped quotes inside the literal.
        return {false, "\"the answer could not be written as JSON\""};
    }
}

}  // namespace qm::call
