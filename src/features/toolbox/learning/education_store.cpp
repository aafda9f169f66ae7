/*
 * Turns each kind of progress into a small change function that the store's update applies between
 * loading and saving. Two rules are shared by these changes: points stop at the maximum, and an id
 * enters a list once.
 */
#include "features/toolbox/learning/education_store.hpp"

#include <algorithm>
#include <limits>

#include "core/error/app_error.hpp"
#include "features/toolbox/store/toolbox_store.hpp"

namespace qm::toolbox {

namespace {

using StringList = std::vector<std::string>;

// Appends `item` unless the list holds it already; true when it was appended.
bool append_once(StringList& list, const std::string& item) {
    if (std::find(list.begin(), list.end(), item) != list.end()) return false;
    list.push_back(item);
    return true;
}

}  // namespace

std::uint32_t saturating_add(std::uint32_t a, std::uint32_t b) {
    constexpr auto kMax = std::numeric_limits<std::uint32_t>::max();
    // Comparing with the room left keeps the test itself from wrapping: with a = 4294967290 the
    // room is 5, so b = 5 gives the exact sum and b = 10 the maximum.
    return b > kMax - a ? kMax : a + b;
}

EducationStore education_store_load() {
    try {
        return toolbox_store_load<EducationStore>(toolbox_store_path(kEducationStoreFile));
    } catch (const AppError&) {
        return {};
    }
}

void education_store_save(const EducationStore& store) {
    toolbox_store_save(toolbox_store_path(kEducationStoreFile), store);
}

EducationStore education_store_update(const std::function<void(EducationStore&)>& change) {
    return toolbox_store_update<EducationStore>(kEducationStoreFile, change);
}

std::uint32_t xp_grant(std::uint32_t amount) {
    return education_store_update([&](EducationStore& s) { s.xp = saturating_add(s.xp, amount); }).xp;
}

// Whole-number division: 0 to 99 points are level 1, 100 is level 2 and 250 is level 3.
std::uint32_t xp_level_of(std::uint32_t xp) { return xp / 100 + 1; }

void assessment_submit(const std::string& assessment_id, std::uint32_t correct_count) {
    education_store_update([&](EducationStore& s) { s.assessments_taken[assessment_id] = correct_count; });
}

void puzzle_mark_done(const std::string& id) {
    education_store_update([&](EducationStore& s) {
        // The points depend on append_once's answer, so marking a puzzle twice grants 75 once.
        if (append_once(s.puzzles_done, id)) s.xp = saturating_add(s.xp, kPuzzleXp);
    });
}

StringList learning_path_mark(const std::string& path_id, const std::string& step_id) {
    const auto saved =
        education_store_update([&](EducationStore& s) { append_once(s.paths_progress[path_id], step_id); });
    // The lookup finds its entry because operator[] in the change created the path's list if it
    // was absent.
    return saved.paths_progress.at(path_id);
}

StringList string_list_load(const std::filesystem::path& path) { return toolbox_store_load<StringList>(path); }

void string_list_save(const std::filesystem::path& path, const StringList& list) { toolbox_store_save(path, list); }

StringList education_tutorial_progress() { return string_list_load(toolbox_store_path(kTutorialProgressFile)); }

StringList education_tutorial_mark_done(const std::string& step_id) {
    // Unlike a puzzle, a tour step grants no points, so append_once's answer is ignored.
    return toolbox_store_update<StringList>(kTutorialProgressFile,
                                            [&](StringList& list) { append_once(list, step_id); });
}

}  // namespace qm::toolbox
