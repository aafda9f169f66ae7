#pragma once
// What `git status --porcelain=v2 -z --untracked-files=all` says of a repository, as a map from
// path to its two status letters: the reference the engine's status readers are checked against.
#include <map>
#include <string>
#include <vector>

#include "git/file_status.hpp"
#include "git_repo.hpp"
#include "text.hpp"

namespace qm::test {

// Path -> "XY" ("??" for untracked, "UU" for any conflict), one entry per record: a staged
// deletion beside its untracked copy gives both "D." and "??".
inline std::multimap<std::string, std::string> porcelain_status(const GitRepo& repo) {
    std::string text = repo.git({"status", "--porcelain=v2", "-z", "--untracked-files=all"});
    std::multimap<std::string, std::string> out;
    const std::vector<std::string> records = split(text, '\0');
    for (size_t i = 0; i < records.size(); ++i) {
        const std::string& r = records[i];
        if (r.starts_with("? ")) out.emplace(r.substr(2), "??");
        else if (r.starts_with("u ")) out.emplace(after_fields(r, 10), "UU");
        else if (r.starts_with("1 ")) out.emplace(after_fields(r, 8), r.substr(2, 2));
        else if (r.starts_with("2 ")) {
            out.emplace(after_fields(r, 9), r.substr(2, 2));
            ++i;  // the rename's source
        }
    }
    return out;
}

// The same view built from the engine's changed-files list (git/file_status.hpp).
inline std::multimap<std::string, std::string> engine_status(const std::string& path) {
    const git::FileStatusGroups groups = git::repo_file_statuses(path);
    std::multimap<std::string, std::string> out;
    std::map<std::string, std::string> tracked;
    for (const auto& f : groups.staged) tracked[f.path] = f.status_code;
    for (const auto& f : groups.unstaged) tracked[f.path] = f.status_code;
    for (auto& [p, code] : tracked) {
        std::string xy = code;
        for (char& c : xy)
            if (c == ' ') c = '.';
        out.emplace(p, xy);
    }
    for (const auto& f : groups.untracked) out.emplace(f.path, "??");
    return out;
}

}  // namespace qm::test
