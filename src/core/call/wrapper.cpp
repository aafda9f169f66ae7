#include "core/call/wrapper.hpp"

#include <utility>

#include <fmt/format.h>

#include "core/call/pool_answer.hpp"
#include "core/call/sanitize.hpp"
#include "core/error/app_error.hpp"
#include "core/records/read_error.hpp"

namespace qm::call {

namespace {

// Set while a body runs on this thread once it handed its reply on.
thread_local bool handed_on = false;

// Answers `reply` with the result of `produce`, or with its failure; a success is not answered
// when `answer_success` is false (somebody else answers it).
void answer_outcome(const std::shared_ptr<Reply>& reply, std::string_view command,
                    const std::function<Answer()>& produce, const std::function<bool()>& answer_success) {
    try {
        std::optional<std::string> failure;
        std::optional<Json> failure_value;
        std::optional<Answer> result;
        try {
            result = produce();
        } catch (const ArgError& e) {
            failure = e.what();
        } catch (const CommandFailure& e) {
            failure = e.what();
        } catch (const ValueFailure& e) {
            failure_value = e.value;
        } catch (const records::WriteError& e) {
            failure = e.what();
        } catch (const AppError& e) {
            failure = sanitize_user_error(e);
        } catch (const std::exception& e) {
            failure = sanitize_user_error(e.what());
        } catch (...) {
            failure = fmt::format("Command {} failed", command);
        }
        if (!reply) return;
        if (failure_value) {
            reply->reject_value(*failure_value);
        } else if (failure) {
            reply->reject(*failure);
        } else if (answer_success()) {
            reply->resolve(*result);
        }
    } catch (...) {
        // Out of memory while answering: the slot still answers once when it is released.
    }
}

}  // namespace

void answer_with(const std::shared_ptr<Reply>& reply, std::string_view command,
                 const std::function<Answer()>& produce) {
    answer_outcome(reply, command, produce, [] { return true; });
}

void mark_reply_handed_on() { handed_on = true; }

void run_body(Call& call, BodyFn body) {
    // The body may move or drop the call's reply; this copy keeps the slot for the answer. A body
    // that handed the reply on (core/call/pool_answer.hpp) has its success answered there.
    std::shared_ptr<Reply> reply = call.reply;
    const bool outer = std::exchange(handed_on, false);
    answer_outcome(reply, call.name, [&] { return body(call); }, [] { return !handed_on; });
    handed_on = outer;
}

}  // namespace qm::call
