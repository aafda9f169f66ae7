#pragma once
// The learner's progress in two toolbox store files: the education store ("education.json":
// experience points, assessment results, learning-path steps and puzzles done, the bug bash's
// repository) and the guided tour's finished steps ("tutorial_progress.json", a list of texts).
// Every change is one load-change-save under the file's lock (toolbox_store_update), so two
// changes at once, in one process or two, both land. A file that does not read is set aside
// once and reads as the empty record.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "features/toolbox/learning/learning_records.hpp"

namespace qm::toolbox {

inline constexpr const char* kEducationStoreFile = "education.json";
inline constexpr const char* kTutorialProgressFile = "tutorial_progress.json";

// Experience points a puzzle done for the first time grants.
inline constexpr std::uint32_t kPuzzleXp = 75;

// a + b, held at 4294967295 instead of wrapping.
std::uint32_t saturating_add(std::uint32_t a, std::uint32_t b);

// The education store as its file holds it; the empty store when the folder cannot be had or
// the file is missing or does not read. Never throws, never writes the file.
EducationStore education_store_load();

// Writes the whole store (under the file's lock). Throws AppError: the store path's, Json, Io;
// the file is then as it was.
void education_store_save(const EducationStore& store);

// Load, change and save in one step under the file's lock; returns the store as saved. Throws
// what education_store_save throws; the change is then lost.
EducationStore education_store_update(const std::function<void(EducationStore&)>& change);

// The new total after adding `amount`.
std::uint32_t xp_grant(std::uint32_t amount);
// xp / 100 + 1.
std::uint32_t xp_level_of(std::uint32_t xp);
// The latest count for the assessment, replacing any earlier one, higher or lower.
void assessment_submit(const std::string& assessment_id, std::uint32_t correct_count);
// Appends the puzzle and grants kPuzzleXp the first time; later marks change nothing. Saved
// either way.
void puzzle_mark_done(const std::string& id);
// Appends the step to the path's list when not there yet; answers the path's list as saved.
std::vector<std::string> learning_path_mark(const std::string& path_id, const std::string& step_id);

// A list of texts stored as one JSON array at `path`: the empty list when the file is missing
// or does not read as one (it is then set aside once). Never throws.
std::vector<std::string> string_list_load(const std::filesystem::path& path);
// Writes the list whole, one element a line ("[]" when empty). Throws AppError Json or Io.
void string_list_save(const std::filesystem::path& path, const std::vector<std::string>& list);

// The finished tour steps in the order first marked. Throws the store path's AppError.
std::vector<std::string> education_tutorial_progress();
// Appends the step when not there yet and saves the list either way; answers it as saved.
std::vector<std::string> education_tutorial_mark_done(const std::string& step_id);

}  // namespace qm::toolbox
