#pragma once
// The onboarding state kept in onboarding.toml in the program's configuration folder.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qm::advanced {

enum class ExperienceMode { Beginner, Pro, Default };

struct WizardAnswers {
    std::vector<std::string> roots;
    std::optional<std::string> identity_name;
    std::optional<std::string> identity_email;
    std::vector<std::string> providers;
    bool enable_ai = false;
    ExperienceMode mode = ExperienceMode::Default;
};

struct OnboardingState {
    bool wizard_complete = false;
    bool beginner_mode = false;
    bool pro_mode = false;
    std::vector<std::string> tips_seen;
    std::vector<std::string> explainer_seen;
    std::uint64_t tip_cursor = 0;
    std::vector<std::string> achievements_unlocked;
    std::uint32_t xp = 0;
    std::vector<std::string> tutorial_steps_done;
    std::vector<std::string> sandbox_topics_built;
    std::vector<std::string> guides_read;
    std::int64_t last_tip_ts = 0;
    WizardAnswers wizard_answers;
};

// onboarding.toml in the "quillmoor" folder of the user's configuration folder, creating that
// folder with its parents. Throws AppError Other "could not resolve OS config dir", or Io.
std::filesystem::path onboarding_file_path();

// The state from onboarding.toml; when the file is missing, the defaults, which are saved first.
// Throws AppError: Io (reading), TomlDe (not TOML, a wrong type, an unknown mode), or the save's.
OnboardingState load_onboarding_state();

// Writes the whole state as TOML, replacing the file. Throws AppError Io (or the path's error).
void save_onboarding_state(const OnboardingState& state);

}  // namespace qm::advanced
