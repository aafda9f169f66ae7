#pragma once
// A command's result written by the records layer. Apart from the wrapper contract so that every
// header declaring commands stays light: only the bodies that write a result include the
// records layer's writers.
#include "core/call/call.hpp"
#include "core/records/record.hpp"

namespace qm::ipc {

// A declared record (or any value the record writer knows) as a command's result, its keys in
// declaration order. A string that is not UTF-8 fails the call with the writer's message.
template <class T>
Answer record_answer(const T& value) {
    return Answer::raw(records::to_json(value));
}

}  // namespace qm::ipc
