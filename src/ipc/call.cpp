/*
 * Carries a command's answer to its responder at most once: an atomic flag lets the first answer
 * through and turns later ones away with false. A reply destroyed without an answer sends a
 * failure, so the command's end never passes in silence.
 */
#include "ipc/call.hpp"

#include <fmt/format.h>

namespace qm::ipc {

Reply::Reply(std::string command, std::shared_ptr<Responder> responder)
    : command_(std::move(command)), responder_(std::move(responder)) {}

Reply::~Reply() {
    if (!answered_.load()) {
        answer(false, fmt::format("Command {} ended without an answer", command_));
    }
}

bool Reply::resolve(Json value) { return answer(true, std::move(value)); }

bool Reply::reject(std::string text) { return answer(false, Json(std::move(text))); }

bool Reply::answer(bool ok, Json value) {
    bool expected = false;
    // The flag is taken before delivery, so an answer whose delivery throws still counts as given.
    if (!answered_.compare_exchange_strong(expected, true)) return false;
    if (responder_) {
        try {
            responder_->deliver(ok, std::move(value));
        } catch (...) {
            // A responder that cannot deliver has nobody left to tell.
        }
    }
    return true;
}

}  // namespace qm::ipc
