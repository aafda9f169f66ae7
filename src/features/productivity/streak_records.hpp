#pragma once
// The commit streak kept in "streak.json" in the program's configuration folder: the current and
// longest run of days with commits and the date of the last commit counted. The program only
// reads this file, once per process; without a readable file the streak is zero.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/records/fields.hpp"

namespace qm::productivity {

struct StreakInfo {
    std::int32_t current_streak_days = 0;
    std::int32_t longest_streak_days = 0;
    std::optional<std::string> last_commit_date;

    bool operator==(const StreakInfo&) const = default;
};

constexpr auto record_fields(const StreakInfo*) {
    using namespace records;
    return record<StreakInfo>("StreakInfo",
                              req("current_streak_days", &StreakInfo::current_streak_days),
                              req("longest_streak_days", &StreakInfo::longest_streak_days),
                              opt("last_commit_date", &StreakInfo::last_commit_date));
}

// Reads a StreakInfo from the whole text of the file. Throws records::ReadError.
StreakInfo parse_streak_info(std::string_view text);

// "streak.json" in the program's configuration folder; creates nothing. Throws AppError.
std::filesystem::path streak_file_path();

// Reads the file: missing, blank, unreadable or not a StreakInfo gives the zero streak. A file
// that does not read is set aside ("streak.json.invalid") with a logged warning, like every
// damaged store; one that cannot be read at all is logged and left where it is. Never throws.
StreakInfo load_streak_file();

// The streak read once per process (load_streak_file on first use).
const StreakInfo& process_streak();

}  // namespace qm::productivity
