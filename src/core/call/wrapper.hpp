#pragma once
// The wrapper contract every command keeps: read the arguments, run the body, answer once.
#include <span>
#include <string_view>

#include "core/call/call.hpp"

namespace qm::call {

// A command body: reads its arguments through Args, returns the result (null when none).
// Failures: ArgError (answered as is), AppError (answered sanitised), CommandFailure
// (answered as is); anything else is answered with a generic failure text.
using BodyFn = Answer (*)(Call& call);

// Runs one body under the contract and answers the call's reply exactly once.
void run_body(Call& call, BodyFn body);

// A command's wrapper: takes the whole call.
using WrapperFn = void (*)(Call&& call);

template <BodyFn Body>
void wrap(Call&& call) {
    Call owned = std::move(call);
    run_body(owned, Body);
}

// One command bound to its wrapper; command modules publish a list of these.
struct CommandBinding {
    std::string_view name;
    WrapperFn wrapper;
};

}  // namespace qm::call
