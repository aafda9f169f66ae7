#pragma once
// The root record of "budget.toml": the budget limits and the usage of each UTC day.
//
// Every key may be missing and takes its default (a missing `limits` gives all six default
// limits); keys the records do not know are skipped; a repeated key or a value of the wrong type
// makes the whole file unreadable. Written with the limits first, then the days in ascending
// order of their keys ("%Y-%m-%d" sorts by date).
#include <cstdint>
#include <map>
#include <string>

#include "core/records/fields.hpp"
#include "features/ai/usage_records.hpp"

namespace qm::ai {

struct BudgetLimits {
    std::uint64_t daily_tokens_soft = 500000;   // above this a request goes ahead with a warning
    std::uint64_t daily_tokens_hard = 2000000;  // no request passes above this
    double daily_usd_soft = 5.0;
    double daily_usd_hard = 20.0;
    std::uint64_t session_tokens_hard = 500000;  // since the program started
    // Only the repositories listed here are limited.
    std::map<std::string, std::uint64_t> per_repo_daily_tokens_hard;

    bool operator==(const BudgetLimits&) const = default;
};

constexpr auto record_fields(const BudgetLimits*) {
    using namespace records;
    using R = BudgetLimits;
    return record<R>("BudgetLimits", def("daily_tokens_soft", &R::daily_tokens_soft),
                     def("daily_tokens_hard", &R::daily_tokens_hard), def("daily_usd_soft", &R::daily_usd_soft),
                     def("daily_usd_hard", &R::daily_usd_hard),
                     def("session_tokens_hard", &R::session_tokens_hard),
                     def("per_repo_daily_tokens_hard", &R::per_repo_daily_tokens_hard))
        .settings_rules();
}

struct BudgetFile {
    BudgetLimits limits;
    std::map<std::string, DailyUsage> by_day;  // day rows are never removed

    bool operator==(const BudgetFile&) const = default;
};

constexpr auto record_fields(const BudgetFile*) {
    using namespace records;
    using R = BudgetFile;
    return record<R>("BudgetFile", def("limits", &R::limits), def("by_day", &R::by_day)).settings_rules();
}

}  // namespace qm::ai
