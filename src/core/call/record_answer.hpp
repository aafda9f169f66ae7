#pragma once
// A command's result, or an event's payload, written by the records layer. Apart from the wrapper contract so that every
// header declaring commands stays light: only the bodies that write a result include the
// records layer's writers.
#include "core/call/call.hpp"
#include "core/records/record.hpp"

namespace qm::call {

// A declared record (or any value the record writer knows) as a command's result, its keys in
// declaration order. A string that is not UTF-8 fails the call with the writer's message.
template <class T>
Answer record_answer(const T& value) {
    return Answer::raw(records::to_json(value));
}

// A declared record as an event's payload, its keys in declaration order (AppHandle::emit_json).
// False when it could not be sent, a string that is not UTF-8 included.
template <class T>
bool emit_record(AppHandle& app, std::string_view event, const T& value) {
    std::string text;
    try {
        text = records::to_json(value);
    } catch (const records::WriteError&) {
        return false;
    }
    return app.emit_json(event, text);
}

}  // namespace qm::call
