#pragma once
// The variables every credential child gets so that neither Git nor a credential manager asks
// the user anything, and so that what they say is in English, as their failures are reported
// (not part of the module's interface).
#include <map>
#include <optional>
#include <string>

#include "core/platform/child_locale.hpp"

namespace qm::credentials {

inline std::map<std::string, std::optional<std::string>> git_prompt_free_env() {
    std::map<std::string, std::optional<std::string>> env = process::english_messages_env();
    env.insert({{"GIT_TERMINAL_PROMPT", "0"}, {"GCM_INTERACTIVE", "Never"}, {"GCM_GUI_PROMPT", "false"}});
    return env;
}

}  // namespace qm::credentials
