#include "app/dispatcher.hpp"

#include <fmt/format.h>

#include "app/command_entries.hpp"
#include "core/call/args.hpp"
#include "core/platform/runtime.hpp"

namespace qm::app {
namespace {

// A wrapper that ends abnormally still owes its caller an answer.
void fail_abnormal(const std::shared_ptr<call::Reply>& reply, std::string_view name) noexcept {
    try {
        if (reply) reply->reject(fmt::format("Command {} failed", name));
    } catch (...) {
    }
}

bool dispatch_on(const CommandSlots& slots, call::Call&& call, bool async_here) {
    auto index = find_command(call.name);
    if (!index) return false;
    const std::string_view command = entries::name_of(*index);
    call::WrapperFn wrapper = slots[*index];
    std::shared_ptr<call::Reply> reply = call.reply;
    try {
        // Arguments that could not be read as sent (a key given twice) end the call here, before
        // any body runs, in the words of the failing argument.
        if (auto refusal = call::Args::unreadable_failure(call)) {
            if (reply) reply->reject(*refusal);
            return true;
        }
        if (async_here || entries::kind_of(*index) == CommandKind::Sync) {
            wrapper(std::move(call));
        } else {
            rt::spawn([wrapper, owned = std::move(call)]() mutable { wrapper(std::move(owned)); });
        }
    } catch (...) {
        fail_abnormal(reply, command);
    }
    return true;
}

}  // namespace

bool dispatch_with(const CommandSlots& slots, call::Call&& call) { return dispatch_on(slots, std::move(call), false); }

bool dispatch_command(call::Call&& call) { return dispatch_on(command_slots(), std::move(call), false); }

bool dispatch_command_here(call::Call&& call) { return dispatch_on(command_slots(), std::move(call), true); }

std::string not_found_text(std::string_view name) { return fmt::format("Command {} not found", name); }

}  // namespace qm::app
