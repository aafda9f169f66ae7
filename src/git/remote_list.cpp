#include "git/remote_list.hpp"

#include <algorithm>
#include <string_view>

namespace qm::git {

std::optional<std::vector<std::string>> list_remotes(git_repository* repo) {
    git_config* config = nullptr;
    if (git_repository_config_snapshot(&config, repo) != 0) return std::nullopt;
    git_config_iterator* it = nullptr;
    if (git_config_iterator_new(&it, config) != 0) {
        git_config_free(config);
        return std::nullopt;
    }
    std::vector<std::string> names;
    git_config_entry* entry = nullptr;
    while (git_config_next(&entry, it) == 0) {
        // The config hands section and key in lower case; the subsection (the name) as written.
        std::string_view key = entry->name;
        if (!key.starts_with("remote.")) continue;
        key.remove_prefix(7);
        if (key.ends_with(".url"))
            names.emplace_back(key.substr(0, key.size() - 4));
        else if (key.ends_with(".pushurl"))
            names.emplace_back(key.substr(0, key.size() - 8));
    }
    git_config_iterator_free(it);
    git_config_free(config);
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

}  // namespace qm::git
