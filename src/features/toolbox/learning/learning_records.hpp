#pragma once
// The toolbox's small Git course: the records of its fixed catalogs (tips, challenges, puzzles,
// rebase scenarios, learning paths, assessments, guides, achievements, sandbox topics, the
// guided tour) and of the learner's stores (the education store, the mentor's hints, the bug
// bash's tallies).
//
// Stored records require every field that is not optional; keys of other names are skipped on
// reading and dropped at the next save; a key given twice inside a map keeps its last value.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::toolbox {

// ---- Catalogs (written only) ----

struct DailyTip {
    std::string id;
    std::string title;
    std::string body;
    std::string category;
};

constexpr auto record_fields(const DailyTip*) {
    using namespace records;
    return record<DailyTip>("DailyTip", req("id", &DailyTip::id), req("title", &DailyTip::title),
                            req("body", &DailyTip::body), req("category", &DailyTip::category));
}

struct DailyChallenge {
    std::string id;
    std::string title;
    std::string objective;
    std::string hint;  // a Git command line that solves it
    std::uint32_t xp_reward = 0;
};

constexpr auto record_fields(const DailyChallenge*) {
    using namespace records;
    return record<DailyChallenge>("DailyChallenge", req("id", &DailyChallenge::id), req("title", &DailyChallenge::title),
                                  req("objective", &DailyChallenge::objective), req("hint", &DailyChallenge::hint),
                                  req("xp_reward", &DailyChallenge::xp_reward));
}

struct Puzzle {
    std::string id;
    std::string title;
    std::string description;
    std::string target_log_summary;
    std::string starting_state;
};

constexpr auto record_fields(const Puzzle*) {
    using namespace records;
    return record<Puzzle>("Puzzle", req("id", &Puzzle::id), req("title", &Puzzle::title),
                          req("description", &Puzzle::description),
                          req("target_log_summary", &Puzzle::target_log_summary),
                          req("starting_state", &Puzzle::starting_state));
}

struct RebaseScenario {
    std::string id;
    std::string title;
    std::string difficulty;
    std::vector<std::string> setup_steps;
    std::string expected_outcome;
};

constexpr auto record_fields(const RebaseScenario*) {
    using namespace records;
    return record<RebaseScenario>("RebaseScenario", req("id", &RebaseScenario::id), req("title", &RebaseScenario::title),
                                  req("difficulty", &RebaseScenario::difficulty),
                                  req("setup_steps", &RebaseScenario::setup_steps),
                                  req("expected_outcome", &RebaseScenario::expected_outcome));
}

// One step of a learning path; `kind` ("tutorial", "guide", "assessment", "puzzle") and `ref_id`
// name what it opens. Step ids are unique only within their path.
struct LearningStep {
    std::string id;
    std::string title;
    std::string kind;
    std::string ref_id;
};

constexpr auto record_fields(const LearningStep*) {
    using namespace records;
    return record<LearningStep>("LearningStep", req("id", &LearningStep::id), req("title", &LearningStep::title),
                                req("kind", &LearningStep::kind), req("ref_id", &LearningStep::ref_id));
}

struct LearningPath {
    std::string id;
    std::string title;
    std::string level;  // "beginner" or "advanced"
    std::vector<LearningStep> steps;
};

constexpr auto record_fields(const LearningPath*) {
    using namespace records;
    return record<LearningPath>("LearningPath", req("id", &LearningPath::id), req("title", &LearningPath::title),
                                req("level", &LearningPath::level), req("steps", &LearningPath::steps));
}

// The answer key travels with the question: the window grades an attempt and submits the count.
struct AssessmentQuestion {
    std::string id;
    std::string prompt;
    std::vector<std::string> answers;
    std::uint32_t correct_index = 0;  // zero-based position in `answers`
};

constexpr auto record_fields(const AssessmentQuestion*) {
    using namespace records;
    return record<AssessmentQuestion>("AssessmentQuestion", req("id", &AssessmentQuestion::id),
                                      req("prompt", &AssessmentQuestion::prompt),
                                      req("answers", &AssessmentQuestion::answers),
                                      req("correct_index", &AssessmentQuestion::correct_index));
}

struct Assessment {
    std::string id;
    std::string title;
    std::string topic;
    std::vector<AssessmentQuestion> questions;
};

constexpr auto record_fields(const Assessment*) {
    using namespace records;
    return record<Assessment>("Assessment", req("id", &Assessment::id), req("title", &Assessment::title),
                              req("topic", &Assessment::topic), req("questions", &Assessment::questions));
}

struct ConceptGuide {
    std::string id;
    std::string title;
    std::string category;
    std::string body_markdown;
};

constexpr auto record_fields(const ConceptGuide*) {
    using namespace records;
    return record<ConceptGuide>("ConceptGuide", req("id", &ConceptGuide::id), req("title", &ConceptGuide::title),
                                req("category", &ConceptGuide::category),
                                req("body_markdown", &ConceptGuide::body_markdown));
}

struct LeaderboardEntry {
    std::string handle;
    std::uint32_t score_seconds = 0;
};

constexpr auto record_fields(const LeaderboardEntry*) {
    using namespace records;
    return record<LeaderboardEntry>("LeaderboardEntry", req("handle", &LeaderboardEntry::handle),
                                    req("score_seconds", &LeaderboardEntry::score_seconds));
}

struct CommunityChallenge {
    std::string id;
    std::string title;
    std::vector<LeaderboardEntry> leaderboard;
    std::int64_t deadline_ts = 0;  // milliseconds since the Unix epoch
};

constexpr auto record_fields(const CommunityChallenge*) {
    using namespace records;
    return record<CommunityChallenge>("CommunityChallenge", req("id", &CommunityChallenge::id),
                                      req("title", &CommunityChallenge::title),
                                      req("leaderboard", &CommunityChallenge::leaderboard),
                                      req("deadline_ts", &CommunityChallenge::deadline_ts));
}

struct EducationAchievement {
    std::string id;
    std::string title;
    std::string description;
    std::uint32_t xp = 0;
    std::string icon;  // a name of the window's icon set
};

constexpr auto record_fields(const EducationAchievement*) {
    using namespace records;
    return record<EducationAchievement>("EducationAchievement", req("id", &EducationAchievement::id),
                                        req("title", &EducationAchievement::title),
                                        req("description", &EducationAchievement::description),
                                        req("xp", &EducationAchievement::xp), req("icon", &EducationAchievement::icon));
}

// A practice exercise described in steps; listing one makes no repository and runs nothing.
struct SandboxTopic {
    std::string id;
    std::string title;
    std::string description;
    std::vector<std::string> steps;
};

constexpr auto record_fields(const SandboxTopic*) {
    using namespace records;
    return record<SandboxTopic>("SandboxTopic", req("id", &SandboxTopic::id), req("title", &SandboxTopic::title),
                                req("description", &SandboxTopic::description), req("steps", &SandboxTopic::steps));
}

struct TutorialStep {
    std::string id;
    std::string title;
    std::string body;
    std::string action_hint;  // what the user does to complete the step
    std::string category;
};

constexpr auto record_fields(const TutorialStep*) {
    using namespace records;
    return record<TutorialStep>("TutorialStep", req("id", &TutorialStep::id), req("title", &TutorialStep::title),
                                req("body", &TutorialStep::body), req("action_hint", &TutorialStep::action_hint),
                                req("category", &TutorialStep::category));
}

// ---- Stores ----

// "toolbox-education.json". `daily_cursor` and `daily_last_ts` are kept as read: nothing uses
// them yet.
struct EducationStore {
    std::uint32_t xp = 0;
    std::uint32_t daily_cursor = 0;
    std::int64_t daily_last_ts = 0;
    std::map<std::string, std::uint32_t> assessments_taken;        // latest correct count per assessment
    std::map<std::string, std::vector<std::string>> paths_progress;  // steps done per path, in the order marked
    std::vector<std::string> puzzles_done;                          // in the order marked
    std::optional<std::string> bugbash_repo;                        // written as null when unset

    bool operator==(const EducationStore&) const = default;
};

constexpr auto record_fields(const EducationStore*) {
    using namespace records;
    return record<EducationStore>("EducationStore", req("xp", &EducationStore::xp),
                                  req("daily_cursor", &EducationStore::daily_cursor),
                                  req("daily_last_ts", &EducationStore::daily_last_ts),
                                  req("assessments_taken", &EducationStore::assessments_taken),
                                  req("paths_progress", &EducationStore::paths_progress),
                                  req("puzzles_done", &EducationStore::puzzles_done),
                                  opt("bugbash_repo", &EducationStore::bugbash_repo));
}

struct MentorHint {
    std::string id;  // "hint_" and a random version-4 UUID
    std::string sender_handle;
    std::string message;
    std::int64_t created_ts = 0;
    bool acknowledged = false;  // set once, never cleared

    bool operator==(const MentorHint&) const = default;
};

constexpr auto record_fields(const MentorHint*) {
    using namespace records;
    return record<MentorHint>("MentorHint", req("id", &MentorHint::id),
                              req("sender_handle", &MentorHint::sender_handle), req("message", &MentorHint::message),
                              req("created_ts", &MentorHint::created_ts),
                              req("acknowledged", &MentorHint::acknowledged));
}

// "toolbox-mentor.json": the switch (kept and shown only) and every hint, oldest first.
struct MentorStore {
    bool enabled = false;
    std::vector<MentorHint> hints;

    bool operator==(const MentorStore&) const = default;
};

constexpr auto record_fields(const MentorStore*) {
    using namespace records;
    return record<MentorStore>("MentorStore", req("enabled", &MentorStore::enabled), req("hints", &MentorStore::hints));
}

// "toolbox-bugbash.json" holds a map of counters by name ("found", "fixed"; others kept as they
// are); this is what the window is shown.
struct BugBashState {
    std::optional<std::string> configured_repo;
    std::uint32_t bugs_found = 0;
    std::uint32_t bugs_fixed = 0;
};

constexpr auto record_fields(const BugBashState*) {
    using namespace records;
    return record<BugBashState>("BugBashState", opt("configured_repo", &BugBashState::configured_repo),
                                req("bugs_found", &BugBashState::bugs_found),
                                req("bugs_fixed", &BugBashState::bugs_fixed));
}

}  // namespace qm::toolbox
