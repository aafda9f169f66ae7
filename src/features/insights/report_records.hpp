#pragma once
// The reports of the repository insights that are kept as JSON text in the insights cache
// (features/insights/cache_records.hpp): technical debt, large files, the health score, the DORA
// metrics, the activity trend, the weekly comparison and the hot and cold files. Each is written
// compactly, keys in declaration order, and read back from an entry's `value_json` by its own
// reader (records::from_json); a text that does not read only makes the report be computed again.
// Every field is required unless it is a std::optional; no field checks a relation to another.
// Time stamps are Unix seconds.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"
#include "features/analytics/report_records.hpp"

namespace qm::insights {

// ---- technical debt ----

// One finding. `kind` and `severity` are written as the insights name them ("health_low",
// "medium", ...) and read as any text.
struct TechDebtSignal {
    std::string kind;
    std::string severity;
    std::string label;
    std::string evidence;

    bool operator==(const TechDebtSignal&) const = default;
};

constexpr auto record_fields(const TechDebtSignal*) {
    using namespace records;
    using R = TechDebtSignal;
    return record<R>("TechDebtSignal", req("kind", &R::kind), req("severity", &R::severity), req("label", &R::label),
                     req("evidence", &R::evidence));
}

struct TechDebtReport {
    std::string repo_path;
    std::string overall_severity;  // "low" without signals, else the highest severity
    std::vector<TechDebtSignal> signals;
    std::string generated_by;  // "heuristic"

    bool operator==(const TechDebtReport&) const = default;
};

constexpr auto record_fields(const TechDebtReport*) {
    using namespace records;
    using R = TechDebtReport;
    return record<R>("TechDebtReport", req("repo_path", &R::repo_path), req("overall_severity", &R::overall_severity),
                     req("signals", &R::signals), req("generated_by", &R::generated_by));
}

// The history reports are the analytics feature's own records.
using analytics::LargeFileEntry;
using analytics::LargeFilesReport;
using analytics::HealthDimension;
using analytics::HealthScore;
using analytics::DoraMetrics;
using analytics::TrendPoint;
using analytics::AuthorRow;
using analytics::TrendSeries;
using analytics::CompareWindow;
using analytics::CompareLastWeek;
using analytics::HotFile;
using analytics::ColdFile;
using analytics::HotColdReport;

}  // namespace qm::insights
