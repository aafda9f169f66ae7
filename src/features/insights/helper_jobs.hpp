#pragma once
// The insights that read many commits of a long history, made by the history helper's process
// (core/platform/helper_process) for the window: the pages of the packs such a report reads, and
// what it allocates, then go with that process instead of adding to the window's. The helper
// computes the same report with the same arguments (the time "now" included) and answers it as
// JSON; the window reads it back. Without a helper (tests, one-command processes), or for a
// repository whose history is not long (git::long_history), the report is made in this process.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/platform/helper_process.hpp"
#include "core/records/helper_answer.hpp"
#include "git/graph_walk.hpp"

namespace qm::insights {

// The helper's option, followed by the job's name and its arguments.
inline constexpr const char* kInsightJob = "--insight";
inline constexpr std::string_view kTechDebtJob = "tech-debt";        // window_days, now
inline constexpr std::string_view kHealthJob = "health";             // inputs (or null), now
inline constexpr std::string_view kFleetCardJob = "fleet-card";      // window_days, now
inline constexpr std::string_view kFreshnessJob = "freshness";       // now

// The report `job` of the repository at `path`, by the helper when one is set and the history is
// long, else by `here`; the helper's run ends when the repository's view is closed. Throws
// AppError: what `here` throws, or the helper's failure (run_helper, helper_answer).
template <class T, class Here>
T from_history_helper(const std::string& path, std::string_view job, const nlohmann::json& arguments, Here&& here) {
    if (const auto helper = platform::history_helper(); helper && git::long_history(path))
        return records::helper_answer<T>(*helper, {kInsightJob, std::string(job), arguments.dump(), "--", path},
                                         "the insights helper", {.view = path});
    return here();
}

}  // namespace qm::insights
