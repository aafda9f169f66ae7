/*
 * Walks PATH entry by entry as views into one copy of the variable, and returns the first
 * candidate that stat reports as a regular file.
 */
#include "features/toolbox/tool_lookup.hpp"

#include <sys/stat.h>

#include <string>

#include "core/platform/env.hpp"

namespace qm::toolbox {
namespace fs = std::filesystem;

std::optional<fs::path> toolbox_find_on_path(std::string_view program) {
    const std::optional<std::string> path = env::get_utf8("PATH");
    if (!path) return std::nullopt;
    constexpr std::string_view kSuffixes[] = {"", ".exe", ".cmd", ".bat"};
    std::string_view rest = *path;
    for (;;) {
        const std::size_t colon = rest.find(':');
        const std::string_view dir = rest.substr(0, colon);
        for (std::string_view suffix : kSuffixes) {
            std::string name(program);
            name += suffix;
            // The join lets an absolute `program` replace the folder, so such a path is tested as
            // it stands.
            const fs::path candidate = dir.empty() ? fs::path(name) : fs::path(dir) / name;
            struct stat st {};
            if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return candidate;
        }
        // Tested after the search because the last entry has no colon behind it.
        if (colon == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(colon + 1);
    }
}

}  // namespace qm::toolbox
