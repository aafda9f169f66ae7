#include "core/call/message.hpp"

#include <optional>

#include <fmt/format.h>

#include "core/records/json_reader.hpp"
#include "core/records/read_error.hpp"

namespace qm::call {
namespace {

using records::JsonReader;

std::string duplicate_text(std::string_view key) { return fmt::format("duplicate field `{}`", key); }

MessageRefusal refusal_of(const records::ReadError& e) {
    MessageRefusal refusal{{}, e.what()};
    if (e.message() == JsonReader::kRecursionLimit) {
        refusal.reason = fmt::format("arrays and objects are nested more than {} levels deep ({})",
                                     JsonReader::kMaxDepth, e.what());
    }
    return refusal;
}

// The arguments value at the reader's position. Each top-level key's value is read on its own so
// that a key given twice inside it is charged to the argument it belongs to.
Payload read_args_value(JsonReader& r) {
    Payload payload;
    if (r.peek() != '{') {
        // No object, no keys: every argument read from it fails as missing, so a key given twice
        // inside it cannot decide anything.
        Json value;
        r.read_any(value);
        payload.body = std::move(value);
        return payload;
    }
    Json object = Json::object();
    r.enter();
    bool first = true;
    std::string scratch;
    while (r.next_key(first)) {
        std::string key(r.read_key(scratch));
        r.colon();
        bool again = object.contains(key);
        std::optional<std::string> repeated;
        r.read_any(object[key], repeated);
        if (payload.unreadable) continue;  // the first fault is the one reported
        if (again) payload.unreadable = UnreadableArg{key, duplicate_text(key)};
        else if (repeated) payload.unreadable = UnreadableArg{key, duplicate_text(*repeated)};
    }
    payload.body = std::move(object);
    return payload;
}

}  // namespace

std::expected<Payload, MessageRefusal> read_args_text(std::string_view text) {
    try {
        JsonReader r(text);
        Payload payload = read_args_value(r);
        r.finish();
        return payload;
    } catch (const records::ReadError& e) {
        return std::unexpected(refusal_of(e));
    }
}

namespace {

std::expected<CallMessage, MessageRefusal> read_message(std::string_view text) {
    CallMessage message{Json::object(), Payload()};
    auto refuse = [&](MessageRefusal refusal) {
        refusal.fields = std::move(message.fields);
        return std::unexpected(std::move(refusal));
    };
    try {
        JsonReader r(text);
        if (r.peek() != '{') {
            // Read it anyway: nesting beyond the limit is worth telling apart from a mere wrong shape.
            r.skip_value();
            r.finish();
            return refuse({});
        }
        bool have_args = false;
        r.enter();
        bool first = true;
        std::string scratch;
        while (r.next_key(first)) {
            std::string key(r.read_key(scratch));
            r.colon();
            if (key == "args" ? have_args : message.fields.contains(key)) {
                return refuse({duplicate_text(key), duplicate_text(key)});
            }
            if (key == "args") {
                message.args = read_args_value(r);
                have_args = true;
                continue;
            }
            Json value;
            std::optional<std::string> repeated;
            r.read_any(value, repeated);
            if (repeated) return refuse({duplicate_text(*repeated), duplicate_text(*repeated)});
            message.fields[key] = std::move(value);
        }
        r.finish();
        return message;
    } catch (const records::ReadError& e) {
        return refuse(refusal_of(e));
    }
}
}  // namespace

std::expected<CallMessage, MessageRefusal> read_call_message(std::string_view text) {
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    auto read = read_message(text);
    if (read || !text.starts_with(kByteOrderMark)) return read;
    // A message written with a byte-order mark before it is still refused, but the fields read past
    // the mark (its id) go back with the refusal, so the caller learns which request it was.
    auto past = read_message(text.substr(kByteOrderMark.size()));
    read.error().fields = past ? std::move(past->fields) : std::move(past.error().fields);
    return read;
}

}  // namespace qm::call
