#pragma once
// The course's fixed catalogs, one table each, in catalog order, and the choice of today's tip and
// challenge by the UTC day. Nothing here reads or writes a file.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "features/toolbox/learning/learning_records.hpp"

namespace qm::toolbox {

std::vector<DailyTip> builtin_tip_bank();
std::vector<DailyChallenge> builtin_daily_challenges();
std::vector<Puzzle> builtin_puzzles();
std::vector<RebaseScenario> builtin_rebase_scenarios();
std::vector<LearningPath> builtin_learning_paths();
std::vector<Assessment> builtin_assessments();
std::vector<ConceptGuide> builtin_concept_guides();
std::vector<EducationAchievement> builtin_achievements();
std::vector<SandboxTopic> builtin_sandbox_topics();
std::vector<TutorialStep> builtin_tutorial_steps();

TutorialStep tutorial_step_new(std::string id, std::string title, std::string body, std::string action_hint,
                               std::string category);

// The two community challenges, each deadline 7 and 14 days after `now_ms()` (milliseconds since
// the Unix epoch), read afresh for each row.
std::vector<CommunityChallenge> community_challenges(const std::function<std::int64_t()>& now_ms);

// Whole days since 1970-01-01 UTC of a time in milliseconds since the epoch: the day turns at
// 00:00 UTC whatever the user's zone.
std::int64_t utc_day_number(std::int64_t unix_ms);

// The tip and the daily challenge of a UTC day: the bank's and the pool's row at the day number
// modulo their sizes.
DailyTip tip_of_the_day(std::int64_t day_number);
DailyChallenge daily_challenge_of_the_day(std::int64_t day_number);

}  // namespace qm::toolbox
