#include "features/insights/charts/pr_aging.hpp"

#include <array>
#include <limits>

namespace qm::insights::charts {

std::vector<PrAgingBucket> pr_aging_buckets(std::int64_t now_ts, const std::vector<std::int64_t>& opened) {
    constexpr std::int64_t kNoEnd = std::numeric_limits<std::int64_t>::max();
    std::vector<PrAgingBucket> buckets = {
        {"<1 day", 0, 1, 0},      {"1-3 days", 1, 3, 0},    {"3-7 days", 3, 7, 0}, {"1-2 weeks", 7, 14, 0},
        {"2-4 weeks", 14, 30, 0}, {"1-3 months", 30, 90, 0}, {">3 months", 90, kNoEnd, 0},
    };
    for (std::int64_t ts : opened) {
        // Times so far apart that the difference overflows are as old (or as new) as they come.
        std::int64_t age;
        if (__builtin_sub_overflow(now_ts, ts, &age)) age = ts < 0 ? kNoEnd : std::numeric_limits<std::int64_t>::min();
        std::size_t i = 0;
        while (i + 1 < buckets.size() && age >= buckets[i].max_days * 86'400) ++i;
        ++buckets[i].count;
    }
    return buckets;
}

}  // namespace qm::insights::charts
