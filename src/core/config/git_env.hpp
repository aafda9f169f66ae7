#pragma once
// The variables every credential child gets so that neither Git nor a credential manager asks
// the user anything (not part of the module's interface).
#include <map>
#include <optional>
#include <string>

namespace qm::credentials {

inline std::map<std::string, std::optional<std::string>> git_prompt_free_env() {
    return {{"GIT_TERMINAL_PROMPT", "0"}, {"GCM_INTERACTIVE", "Never"}, {"GCM_GUI_PROMPT", "false"}};
}

}  // namespace qm::credentials
