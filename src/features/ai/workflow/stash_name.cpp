/*
 * Turns changed paths and a clock time into name suggestions: each path is cut to its stem, the
 * stems are sorted, deduplicated and joined, and names built from them go ahead of the generic
 * ones.
 */
#include "features/ai/workflow/stash_name.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/platform/utf8.hpp"
#include "features/ai/cost_ledger.hpp"
#include "git/file_status.hpp"

namespace qm::ai {

std::string stash_file_stem(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return std::string(path);
    const std::size_t dot = name.rfind('.');
    // Only the last dot cuts: "src/archive.tar.gz" gives "archive.tar", while ".gitignore" stays
    // whole because its dot is at 0.
    const std::string_view stem = dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
    if (!utf8::is_valid(stem)) return std::string(path);
    return std::string(stem);
}

std::string joined_stash_stems(const std::vector<std::string>& paths) {
    std::vector<std::string> stems;
    stems.reserve(paths.size());
    for (const std::string& p : paths) stems.push_back(stash_file_stem(p));
    // unique drops only neighbouring repeats, so the sort must come first, and the cut to three
    // comes last. From c.cpp, a.h, a.cpp, d.txt and b.md the stems become a, b, c, d and the
    // result is "a-b-c".
    std::ranges::sort(stems);
    stems.erase(std::unique(stems.begin(), stems.end()), stems.end());
    if (stems.size() > 3) stems.resize(3);
    std::string joined;
    for (const std::string& s : stems) joined += (joined.empty() ? "" : "-") + s;
    return joined;
}

StashNameCandidates stash_name_candidates(const std::string& repo, std::chrono::system_clock::time_point now) {
    std::vector<std::string> paths;
    try {
        const git::FileStatusGroups groups = git::repo_file_statuses(repo);
        // A path listed in two groups is pushed twice; joined_stash_stems removes the repeat.
        for (const auto* group : {&groups.staged, &groups.unstaged, &groups.untracked})
            for (const auto& entry : *group) paths.push_back(entry.path);
    } catch (const std::exception&) {
        // Not a repository, or a status that cannot be read: named as a clean tree.
    }
    const std::string day = utc_day_key(now);
    StashNameCandidates out;
    if (!paths.empty()) {
        const std::string stems = joined_stash_stems(paths);
        out.candidates.push_back(fmt::format("wip-{}", stems));
        out.candidates.push_back(fmt::format("{}-{}", day, stems));
    }
    out.candidates.push_back(fmt::format("wip-{}", day));
    out.candidates.push_back("checkpoint");
    return out;
}

}  // namespace qm::ai
