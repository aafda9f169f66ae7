/*
 * Reads and changes the process environment through the C library. Reads hand out copies, and the
 * repository clean-up collects the matching names in one walk over environ, then unsets them in a
 * second pass. The changes act on state shared by the whole process, without a lock.
 */
#include "core/platform/env.hpp"

#include <algorithm>
#include <cstdlib>

#include "core/platform/utf8.hpp"

extern char** environ;

namespace qm::env {

std::optional<std::string> get(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    // Copied at once, because a later setenv or unsetenv may invalidate the pointer.
    return std::string(v);
}

std::optional<std::string> get_utf8(const char* name) {
    auto v = get(name);
    if (!v || !utf8::is_valid(*v)) return std::nullopt;
    return v;
}

void set(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }

// The final 0 keeps an existing value, even an empty one, where set() passes 1 and replaces it.
void set_if_absent(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 0); }

const std::vector<std::string_view>& repository_bound_variables() {
    static const std::vector<std::string_view> names{
        "GIT_ALTERNATE_OBJECT_DIRECTORIES",
        "GIT_CONFIG",
        "GIT_CONFIG_PARAMETERS",
        "GIT_CONFIG_COUNT",
        "GIT_OBJECT_DIRECTORY",
        "GIT_DIR",
        "GIT_WORK_TREE",
        "GIT_IMPLICIT_WORK_TREE",
        "GIT_GRAFT_FILE",
        "GIT_INDEX_FILE",
        "GIT_NO_REPLACE_OBJECTS",
        "GIT_REPLACE_REF_BASE",
        "GIT_PREFIX",
        "GIT_INTERNAL_SUPER_PREFIX",
        "GIT_SHALLOW_FILE",
        "GIT_COMMON_DIR",
        "GIT_CHERRY_PICK_HELP",
    };
    return names;
}

void forget_inherited_repository() {
    std::vector<std::string> gone;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view text(*entry);
        // An entry without "=" is taken whole, since find then answers npos.
        const std::string_view name = text.substr(0, text.find('='));
        const bool listed = std::find(repository_bound_variables().begin(), repository_bound_variables().end(), name) !=
                            repository_bound_variables().end();
        // The numbered variables have no fixed names, so they are matched by prefix:
        // GIT_CONFIG_KEY_0 and GIT_CONFIG_KEY_12 both go.
        if (listed || name.starts_with("GIT_CONFIG_KEY_") || name.starts_with("GIT_CONFIG_VALUE_"))
            gone.emplace_back(name);
    }
    // Taken out after the walk: unsetenv moves the entries the walk would still read.
    for (const std::string& name : gone) ::unsetenv(name.c_str());
}

}  // namespace qm::env
