/*
 * Builds the environment changes for a child from this process's LC_ALL; nullopt marks a variable
 * to remove.
 */
#include "core/platform/child_locale.hpp"

#include <cstdlib>

namespace qm::process {

std::map<std::string, std::optional<std::string>> english_messages_env() {
    std::map<std::string, std::optional<std::string>> env{{"LANGUAGE", std::nullopt}, {"LC_MESSAGES", "C"}};
    const char* all = std::getenv("LC_ALL");
    if (all && *all) {
        env["LC_ALL"] = std::nullopt;
        // LC_MESSAGES is not in this list: giving it the old value would undo the "C" above.
        for (const char* category : {"LC_CTYPE", "LC_NUMERIC", "LC_TIME", "LC_COLLATE", "LC_MONETARY", "LC_PAPER",
                                     "LC_NAME", "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION"})
            env[category] = std::string(all);
    }
    return env;
}

}  // namespace qm::process
