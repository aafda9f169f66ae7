#pragma once
// The request of analytics_report_export: which sections to compute over which windows, and where
// to write the report. Every key is required.
#include <cstdint>
#include <string>

#include "core/records/fields.hpp"

namespace qm::analytics {

// analytics_report_export; format "csv" in any case selects CSV, anything else JSON
struct ReportRequest {
    std::string repo;
    std::string format;
    std::string out_path;
    bool include_velocity = false;
    bool include_churn = false;
    bool include_cycle = false;
    std::uint32_t weeks = 0;
    std::uint32_t churn_days = 0;

    bool operator==(const ReportRequest&) const = default;
};

constexpr auto record_fields(const ReportRequest*) {
    using namespace records;
    using R = ReportRequest;
    return record<R>("ReportRequest", req("repo", &R::repo),
                                      req("format", &R::format),
                                      req("out_path", &R::out_path),
                                      req("include_velocity", &R::include_velocity),
                                      req("include_churn", &R::include_churn),
                                      req("include_cycle", &R::include_cycle),
                                      req("weeks", &R::weeks),
                                      req("churn_days", &R::churn_days))
        .settings_rules();
}
}  // namespace qm::analytics
