#include "core/call/wrapper.hpp"

#include <fmt/format.h>

#include "core/call/sanitize.hpp"
#include "core/error/app_error.hpp"
#include "core/records/read_error.hpp"

namespace qm::ipc {

void run_body(Call& call, BodyFn body) {
    // The body may move or drop the call's reply; this copy keeps the slot for the answer.
    std::shared_ptr<Reply> reply = call.reply;
    try {
        std::optional<std::string> failure;
        std::optional<Json> failure_value;
        std::optional<Answer> result;
        try {
            result = body(call);
        } catch (const ArgError& e) {
            failure = e.what();
        } catch (const CommandFailure& e) {
            failure = e.what();
        } catch (const ValueFailure& e) {
            failure_value = e.value;
        } catch (const records::WriteError& e) {
            failure = e.what();
        } catch (const AppError& e) {
            failure = sanitize_user_error(e.text());
        } catch (const std::exception& e) {
            failure = sanitize_user_error(e.what());
        } catch (...) {
            failure = fmt::format("Command {} failed", call.name);
        }
        if (!reply) return;
        if (failure_value) {
            reply->reject_value(*failure_value);
        } else if (failure) {
            reply->reject(*failure);
        } else {
            reply->resolve(*result);
        }
    } catch (...) {
        // Out of memory while answering: the slot still answers once when it is released.
    }
}

}  // namespace qm::ipc
