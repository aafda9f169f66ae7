/*
 * Refuses blank keys and does day arithmetic that also holds for times before 1970.
 */
#include "features/backup/policy_lists.hpp"

#include <chrono>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"

namespace qm::backup {

void require_key(std::string_view text, const char* message) {
    if (utf8::trim_white_space(text).empty()) throw AppError::invalid(message);
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    // Division truncates towards zero: -1 / 1000 gives 0 with remainder -1, so it is lowered to
    // -1.
    if (a % b != 0 && (a < 0) != (b < 0)) --q;
    return q;
}

std::uint64_t age_in_days(std::int64_t now_ms, std::int64_t ts_ms) {
    if (now_ms <= ts_ms) return 0;
    return (static_cast<std::uint64_t>(now_ms) - static_cast<std::uint64_t>(ts_ms)) / 86'400'000u;
}

}  // namespace qm::backup
