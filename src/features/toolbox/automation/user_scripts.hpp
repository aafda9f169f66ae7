#pragma once
// Running one of the user's stored scripts with its interpreter (node, bash or powershell), the
// script text handed over unchanged as one argument. The script runs without a terminal and
// without input (standard input is the null device, so a script that asks for input ends
// instead of waiting), in a process group of its own, for 10 minutes at most.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "features/toolbox/automation_records.hpp"

namespace qm::toolbox {

// The program and arguments for a language ("node", "js", "ts", "typescript", "bash",
// "powershell", matched exactly); nothing for any other.
std::optional<std::vector<std::string>> user_script_command(const UserScript& script);

// How long a script may run: 10 minutes, or QVX_TEST_SCRIPT_LIMIT_MS milliseconds when that is
// set to a number (for tests).
std::chrono::milliseconds user_script_time_limit();

// Runs the first stored script whose id is `id` and answers its standard output followed by its
// standard error (invalid UTF-8 replaced), whatever its exit status. Each stream keeps its first
// 16 MiB, followed by "[... output cut ...]" when there was more; a script stopped at the time
// limit (its whole process group killed) ends with "[stopped after 10 minutes]". Throws AppError
// Invalid "script {} not found" or "unsupported script language: {}" (nothing started), Other
// "script spawn: {}" when the interpreter cannot be started.
std::string user_script_eval(const std::string& id);

}  // namespace qm::toolbox
