#pragma once
// Reading a call from the text its caller sent: one message {"cmd": NAME, "args": {...}} (the
// window's page, the headless driver's serve mode, each adding keys of its own such as "bytes" or
// "id"), or the arguments object alone (the driver's one-shot form).
//
// The strict records reader reads the text itself, so a command sees what was sent: a key given
// twice is refused instead of one of its values being picked silently, and nesting beyond the
// reader's limit ends the read before anything walks the value recursively (copying, writing or
// dropping a value nested tens of thousands of levels deep would overflow the stack).
#include <expected>
#include <string>
#include <string_view>

#include "core/call/call.hpp"

namespace qm::call {

// Why a text was refused.
struct MessageRefusal {
    // Empty when the text is not JSON, or not an object where a message is read: each road
    // answers that in words of its own. Otherwise a sentence naming what was refused: nesting
    // beyond the reader's limit, or a key given twice outside the arguments.
    std::string reason;
    // The reader's own text with its position ("expected value at line 1 column 1").
    std::string reader_text;
    // The top-level keys of a message read whole before the fault (but "args"), so that a road
    // can still match its answer to the request ("id").
    Json fields = Json::object();
};

// The arguments as sent: any JSON value (a value that is no object holds no keys). A key given
// twice anywhere in an argument object (at its top, or inside one argument's value) leaves the
// payload readable but marked unreadable (Payload::unreadable) under that top-level key, so the
// call fails before its body runs with that argument's failure text.
std::expected<Payload, MessageRefusal> read_args_text(std::string_view text);

struct CallMessage {
    Json fields;   // every top-level key but "args", as read ("cmd", "bytes", "id", ...)
    Payload args;  // the "args" value as read_args_text reads it; an empty object when absent
};

// One message: a JSON object, each top-level key once.
std::expected<CallMessage, MessageRefusal> read_call_message(std::string_view text);

}  // namespace qm::call
