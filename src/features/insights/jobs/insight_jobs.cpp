/*
 * Runs one named insight: parses the JSON arguments, picks the report by job name, computes it in
 * this process and returns it as JSON text. Arguments are parsed before the name is looked at, so
 * malformed text is reported as such even for an unknown job.
 */
#include "features/insights/jobs/insight_jobs.hpp"

#include <nlohmann/json.hpp>

#include "core/error/app_error.hpp"
#include "core/records/record.hpp"
#include "features/insights/charts/history_charts.hpp"
#include "features/insights/fleet_overview.hpp"
#include "features/insights/helper_jobs.hpp"
#include "features/insights/tech_debt.hpp"

namespace qm::insights {

std::string insight_job(const std::string& path, std::string_view job, std::string_view arguments) {
    nlohmann::json a;
    try {
        a = nlohmann::json::parse(arguments);
        if (job == kTechDebtJob)
            return records::to_json(tech_debt_report(path, a.at("window_days").get<std::uint32_t>(), a.at("now").get<std::int64_t>()));
        if (job == kHealthJob) {
            std::optional<analytics::HealthInputs2> inputs;
            // The key itself must be present; null stands for no inputs, and health_report then
            // starts from defaults.
            if (!a.at("inputs").is_null()) inputs = records::from_value<analytics::HealthInputs2>(a.at("inputs"));
            return records::to_json(health_report(path, inputs, a.at("now").get<std::int64_t>()));
        }
        if (job == kFleetCardJob)
            return records::to_json(fleet_card(path, a.at("window_days").get<std::uint32_t>(), a.at("now").get<std::int64_t>()));
        if (job == kFreshnessJob) return records::to_json(charts::freshness_map(path, a.at("now").get<std::int64_t>()));
    } catch (const nlohmann::json::exception& e) {
        // Only JSON errors, such as a missing key or a wrong type, are turned into Invalid here.
        // An AppError thrown by a report passes through unchanged.
        throw AppError::invalid(fmt::format("the arguments of {} do not read: {}", job, e.what()));
    }
    throw AppError::invalid(fmt::format("no insight is called {}", job));
}

}  // namespace qm::insights
