/*
 * Joins two stores into one state: the totals come from the counter file, the target repository
 * from the education store. Recording changes the counters in one store update; choosing a
 * repository touches the education store alone.
 */
#include "features/toolbox/learning/bug_bash.hpp"

#include "features/toolbox/learning/education_store.hpp"
#include "features/toolbox/store/toolbox_store.hpp"

namespace qm::toolbox {

namespace {

std::uint32_t count_of(const BugBashCounts& counts, const char* key) {
    auto it = counts.find(key);
    return it == counts.end() ? 0 : it->second;
}

}  // namespace

BugBashState bug_bash_current_state() {
    auto repo = education_store_load().bugbash_repo;
    const auto counts = toolbox_store_load<BugBashCounts>(toolbox_store_path(kBugBashFile));
    return {std::move(repo), count_of(counts, "found"), count_of(counts, "fixed")};
}

BugBashState bug_bash_record(std::uint32_t found, std::uint32_t fixed) {
    toolbox_store_update<BugBashCounts>(kBugBashFile, [&](BugBashCounts& counts) {
        counts["found"] = saturating_add(counts["found"], found);
        counts["fixed"] = saturating_add(counts["fixed"], fixed);
    });
    // This read comes after the update has finished, so a change landing in between shows in the
    // answer.
    return bug_bash_current_state();
}

void bug_bash_set_repo(const std::string& repo) {
    education_store_update([&](EducationStore& s) { s.bugbash_repo = repo; });
}

}  // namespace qm::toolbox
