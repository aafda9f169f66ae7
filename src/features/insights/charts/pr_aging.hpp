#pragma once
// The age histogram of a list of pull requests: seven fixed buckets from under a day to over
// three months (a week is 7 days, a month 30). Pure; nothing is read.
#include <cstdint>
#include <string>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::insights::charts {

struct PrAgingBucket {
    std::string label;
    std::int64_t min_days = 0;  // inclusive
    std::int64_t max_days = 0;  // exclusive; the last bucket's is the largest 64-bit value
    std::uint64_t count = 0;
};
constexpr auto record_fields(const PrAgingBucket*) {
    using namespace records;
    using R = PrAgingBucket;
    return record<R>("PrAgingBucket", req("label", &R::label), req("min_days", &R::min_days),
                     req("max_days", &R::max_days), req("count", &R::count));
}

// An opening time after now counts as under a day.
std::vector<PrAgingBucket> pr_aging_buckets(std::int64_t now_ts, const std::vector<std::int64_t>& opened);

}  // namespace qm::insights::charts
