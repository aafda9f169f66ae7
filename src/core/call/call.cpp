/*
 * Turns a command's result into wire text and sees that each call is answered once. The resolve
 * and reject methods build the text, then all pass through answer(), where an atomic flag picks
 * the winner.
 */
#include "core/call/call.hpp"

#include <fmt/format.h>

#include "core/call/wire.hpp"

namespace qm::call {

std::expected<std::string, std::string> Answer::wire() const {
    if (auto* raw = std::get_if<RawText>(&value_)) return raw->text;
    return to_wire(std::get<Json>(value_));
}

Reply::Reply(std::string command, std::shared_ptr<Responder> responder)
    : command_(std::move(command)), responder_(std::move(responder)) {}

Reply::~Reply() {
    // Dropping the last owner of an unanswered slot sends this failure, so the caller is not left
    // waiting.
    if (!answered_.load()) reject(fmt::format("Command {} ended without an answer", command_));
}

bool Reply::resolve(const Answer& value) {
    // Only saves writing a late value; two threads can both pass, and answer() decides between
    // them.
    if (answered_.load()) return false;
    auto text = value.wire();
    if (!text) return answer(failure_answer(text.error()));
    return answer({true, std::move(*text)});
}

bool Reply::reject(std::string_view text) {
    if (answered_.load()) return false;
    return answer(failure_answer(text));
}

bool Reply::reject_value(const Json& value) {
    if (answered_.load()) return false;
    auto text = to_wire(value);
    return answer(text ? WireAnswer{false, std::move(*text)} : failure_answer(text.error()));
}

bool Reply::answer(WireAnswer wire) {
    bool expected = false;
    // The exchange lets one thread through; a later one gets false and delivers nothing.
    if (!answered_.compare_exchange_strong(expected, true)) return false;
    if (responder_) {
        try {
            responder_->deliver(wire);
        } catch (...) {
            // A responder that cannot deliver has nobody left to tell.
        }
    }
    // True means this answer took the slot, even when delivery threw or there is no responder.
    return true;
}

}  // namespace qm::call
