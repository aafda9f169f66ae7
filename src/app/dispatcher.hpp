#pragma once
// The command handler: matches a call's name against the command table and hands the whole
// call to that command's wrapper.
#include <string>
#include <string_view>

#include "app/command_bindings.hpp"
#include "core/call/call.hpp"

namespace qm::app {

// False when the name is no command: the call is released unanswered and the caller answers it
// with not_found_text. True otherwise: a synchronous command has answered before this returns;
// an asynchronous one was started on the runtime and answers later. A call whose arguments could
// not be read as sent (call::Payload::unreadable) is answered with that argument's failure at once.
bool dispatch_command(call::Call&& call);

// The same, but an asynchronous command runs on the calling thread as well, which returns once its
// wrapper has: for a process that runs one command and has nothing else for that thread to do
// (the headless driver's single command), where handing it to the runtime only adds a thread
// to start and two to wake on the way to the answer.
bool dispatch_command_here(call::Call&& call);

// The same with the given slots (tests bind their own wrappers to table names).
bool dispatch_with(const CommandSlots& slots, call::Call&& call);

// "Command {} not found" for a name that is no command.
std::string not_found_text(std::string_view name);

}  // namespace qm::app
