#pragma once
// The history helper's side of the insights it makes for the window (features/insights/
// helper_jobs.hpp): one report, computed in this process, as JSON.
#include <string>
#include <string_view>

namespace qm::insights {

// The report `job` of the repository at `path` with its `arguments` (JSON) as the window wrote
// them. Throws AppError: the report's own failure, Invalid for a job of no such name or arguments
// that do not read.
std::string insight_job(const std::string& path, std::string_view job, std::string_view arguments);

}  // namespace qm::insights
