#include "features/workspace/stamps.hpp"

#include <chrono>

#include <fmt/format.h>

#include "core/platform/time_text.hpp"
#include "core/platform/uuid.hpp"

namespace qm::workspace {

std::int64_t now_ms() { return time_text::unix_now_ms(); }

std::string new_item_id(std::string_view kind) {
    return std::string(kind) + "-" + uuid::new_v4_simple();
}

std::string utc_date(std::int64_t ms) {
    using namespace std::chrono;
    // floor, not truncation towards zero, so a time before the epoch still lands on its own day.
    auto day = floor<days>(sys_time<milliseconds>(milliseconds(ms)));
    year_month_day ymd(day);
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                       static_cast<unsigned>(ymd.day()));
}

}  // namespace qm::workspace
