#pragma once
// A command body's whole blocking-pool job answered at once: its value as a record, or null when
// the job returns nothing.
#include <type_traits>
#include <utility>

#include "core/call/frame.hpp"
#include "core/call/record_answer.hpp"

namespace qm::call {

template <class F>
Answer answer_job(F job) {
    if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
        blocking_job(std::move(job));
        return nullptr;
    } else {
        return call::record_answer(blocking_job(std::move(job)));
    }
}

}  // namespace qm::call
