/*
 * Finds a repository's remotes and their fetch URLs by walking configuration entries and looking
 * up exact keys. list_remotes takes and frees a snapshot of its own, while url_rewrites and
 * remote_fetch_url work on a configuration the caller holds. The rewrites are a separate argument,
 * so one walk can serve the URLs of several remotes.
 */
#include "git/remote_list.hpp"

#include <algorithm>
#include <string_view>

#include "git/libgit2.hpp"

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
    // An entry belongs to the iterator and lasts only until the next step, so the names are copied
    // out.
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
    // std::unique drops only neighbours, hence the sort first. A remote with both a url and a
    // pushurl was added twice.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

namespace {

std::optional<std::string> config_text(git_config* config, const std::string& key) {
    git_config_entry* entry = nullptr;
    if (git_config_get_entry(&entry, config, key.c_str()) != 0) {
        git_error_clear();
        return std::nullopt;
    }
    std::optional<std::string> value;
    // A key written without "=" has a null value and is answered as if it were not set.
    if (entry->value) value = entry->value;
    git_config_entry_free(entry);
    return value;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> url_rewrites(git_config* config) {
    std::vector<std::pair<std::string, std::string>> rewrites;
    git_config_iterator* it = nullptr;
    if (git_config_iterator_new(&it, config) != 0) {
        git_error_clear();
        return rewrites;
    }
    git_config_entry* entry = nullptr;
    while (git_config_next(&entry, it) == 0) {
        std::string_view key = entry->name;
        constexpr std::string_view kTail = ".insteadof";
        // "url.insteadof" passes both text tests by sharing its dot. Its 13 characters fail the
        // length test (4 + 10), without which the length taken below would wrap.
        if (!key.starts_with("url.") || !key.ends_with(kTail) || key.size() <= 4 + kTail.size() || !entry->value) continue;
        rewrites.emplace_back(entry->value, std::string(key.substr(4, key.size() - 4 - kTail.size())));
    }
    git_config_iterator_free(it);
    git_error_clear();
    return rewrites;
}

std::optional<std::string> remote_fetch_url(git_config* config, const std::vector<std::pair<std::string, std::string>>& rewrites,
                                            const std::string& name) {
    std::optional<std::string> url = config_text(config, "remote." + name + ".url");
    if (!url) return url;
    const std::pair<std::string, std::string>* best = nullptr;
    for (const auto& rewrite : rewrites)
        if (url->starts_with(rewrite.first) && (!best || rewrite.first.size() > best->first.size())) best = &rewrite;
    // With rewrites for "ab" and "abc", the URL "abcd" uses the second. Between equal lengths the
    // earlier one stays.
    if (best) url->replace(0, best->first.size(), best->second);
    return url;
}

}  // namespace qm::git
