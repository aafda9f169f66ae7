#pragma once
// Running one command of one installed add-on: the add-on checked, the input the command
// declares gathered (its stored state, the saved repositories, the selected repository's changed
// paths and files), the invocation admitted under the concurrency limits and journalled, the
// component compiled (or reused while its bytes are unchanged) and run in a fresh sandboxed store
// under fuel, a deadline and memory limits, `activate`, `invoke`, `health` and `deactivate` in
// that order, the result measured and its findings checked against the repositories the command
// read, failures booked against the add-on up to quarantine, and the state the result hands back
// stored.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "features/addons/host/host.hpp"
#include "features/addons/invocation_records.hpp"
#include "features/addons/runtime/runtime.hpp"

namespace qm::addons {

// AppError Invalid for the preconditions; Other "add-on runtime rejected the invocation: {}"
// (admission), "add-on runtime failed: {}" (after admission) or "add-on runtime journal
// failed: {}", with the displayed failure in the slot.
CommandResult invoke_addon_command(ExtensionHost& host, std::string_view addon_id, std::string_view command_id,
                                   std::vector<NamedValue> arguments, std::optional<std::string> repository_path);

}  // namespace qm::addons
