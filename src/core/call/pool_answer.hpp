#pragma once
// A synchronous command whose work must not hold up the thread that dispatched it (the window's
// main thread): the body reads its arguments there, then hands the work and the call's reply to
// the blocking pool, which answers under the same contract as the wrapper (its value as a
// record, null when it returns nothing, or its failure in the words the front end gets).
//
//   call::Answer addon_package_policy(call::Call& call) {
//       return call::answer_on_pool(call, [] { return ...; });
//   }
//
// The body's own success is then not answered by the wrapper (the job answers); a failure the
// body throws is still answered by the wrapper, first.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/call/call.hpp"
#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"
#include "core/platform/runtime.hpp"

namespace qm::call {

// Answers `reply` with what `produce` gives, or with its failure, exactly as run_body answers a
// body. `command` names the call in the text of an unknown failure.
void answer_with(const std::shared_ptr<Reply>& reply, std::string_view command,
                 const std::function<Answer()>& produce);

// Called by a body running under run_body on its thread: the body handed the reply on, so
// run_body does not answer the body's success.
void mark_reply_handed_on();

template <class F>
Answer answer_on_pool(Call& call, F job) {
    rt::spawn([reply = call.reply, command = call.name, job = std::move(job)]() mutable {
        answer_with(reply, command, [&]() -> Answer {
            if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
                job();
                return nullptr;
            } else {
                return call::record_answer(job());
            }
        });
    });
    mark_reply_handed_on();
    return nullptr;
}

// A status summary's road (repo_status): the job runs on the status workers under a permit of
// repo_status_limiter (core/call/frame.hpp), and the worker answers the call once the permit is
// back, so no thread waits for the summary's turn. Answered as blocking_job's callers answer:
// the value as a record, an AppError in its sanitised text, anything else as a join error.
template <class F>
Answer answer_status_job(Call& call, F job) {
    status_job_then(std::move(job), [reply = call.reply, command = call.name](auto&& outcome) {
        answer_with(reply, command, [&]() -> Answer { return call::record_answer(outcome()); });
    });
    mark_reply_handed_on();
    return nullptr;
}

}  // namespace qm::call
