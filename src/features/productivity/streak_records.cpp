/*
 * Reads the streak file through the shared store loader, turns failures into a zero streak, and
 * keeps the first result for the life of the process.
 */
#include "features/productivity/streak_records.hpp"

#include "core/config/paths.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/log.hpp"
#include "core/records/record.hpp"
#include "core/records/store.hpp"

namespace qm::productivity {
namespace fs = std::filesystem;

StreakInfo parse_streak_info(std::string_view text) { return records::from_json<StreakInfo>(text); }

fs::path streak_file_path() { return state::config_file_path().parent_path() / "streak.json"; }

StreakInfo load_streak_file() {
    try {
        // The path is worked out inside the try, so a missing configuration folder also ends in
        // the zero streak.
        return records::load_store(
            streak_file_path(),
            [](std::string_view text) {
                // Blank text is not valid JSON, so it is answered before the parser can reject it.
                if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return StreakInfo{};
                return parse_streak_info(text);
            },
            [] { return StreakInfo{}; });
    } catch (const AppError& e) {
        log::logger("quillmoor_lib::productivity").warn("streak not loaded: {}", e.text());
    }
    return StreakInfo{};
}

const StreakInfo& process_streak() {
    // The first call fixes the value, even when threads race to make it; later edits of the file
    // go unseen. The object is never deleted, so the reference stays valid during exit.
    static const StreakInfo* streak = new StreakInfo(load_streak_file());
    return *streak;
}

}  // namespace qm::productivity
