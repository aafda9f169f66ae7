#include "core/call/args.hpp"

#include <fmt/format.h>

namespace qm::ipc {

const Json& Args::lookup(std::string_view key, bool required) const {
    static const Json kAbsent;  // null: an optional key that was left out
    if (call_ && call_->payload.is_bytes()) {
        fail(key, fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                              call_->name, key));
    }
    const Json& body = call_ ? call_->payload.json() : *object_;
    // A payload that is not an object holds no keys at all.
    if (body.is_object()) {
        auto it = body.find(key);
        if (it != body.end()) return *it;
    }
    if (required) fail(key, call_ ? fmt::format("command {} missing required key {}", call_->name, key) : "");
    return kAbsent;
}

void Args::fail(std::string_view key, std::string_view detail) const {
    // A facility's page wrapper shows the text as it stands: it names the key only.
    if (!call_) throw ArgError(fmt::format("missing or invalid argument {}", key));
    throw ArgError(fmt::format("invalid args `{}` for command `{}`: {}", key, call_->name, detail));
}

}  // namespace qm::ipc
