#pragma once
// The onboarding state kept in onboarding.toml in the program's configuration folder.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::advanced {

enum class ExperienceMode { Beginner, Pro, Default };

constexpr auto keyword_spellings(const ExperienceMode*) {
    return records::keyword<ExperienceMode>("ExperienceMode", {
                                                                  {ExperienceMode::Beginner, "beginner"},
                                                                  {ExperienceMode::Pro, "pro"},
                                                                  {ExperienceMode::Default, "default"},
                                                              });
}

struct WizardAnswers {
    std::vector<std::string> roots;
    std::optional<std::string> identity_name;
    std::optional<std::string> identity_email;
    std::vector<std::string> providers;
    bool enable_ai = false;
    ExperienceMode mode = ExperienceMode::Default;
};

constexpr auto record_fields(const WizardAnswers*) {
    using namespace records;
    return record<WizardAnswers>("WizardAnswers",
                                 def("roots", &WizardAnswers::roots),
                                 opt("identity_name", &WizardAnswers::identity_name),
                                 opt("identity_email", &WizardAnswers::identity_email),
                                 def("providers", &WizardAnswers::providers),
                                 def("enable_ai", &WizardAnswers::enable_ai),
                                 def("mode", &WizardAnswers::mode))
        .settings_rules();
}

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

// Every key may be missing (it then takes the default above); keys of no field are passed over.
constexpr auto record_fields(const OnboardingState*) {
    using namespace records;
    return record<OnboardingState>("OnboardingState",
                                   def("wizard_complete", &OnboardingState::wizard_complete),
                                   def("beginner_mode", &OnboardingState::beginner_mode),
                                   def("pro_mode", &OnboardingState::pro_mode),
                                   def("tips_seen", &OnboardingState::tips_seen),
                                   def("explainer_seen", &OnboardingState::explainer_seen),
                                   def("tip_cursor", &OnboardingState::tip_cursor),
                                   def("achievements_unlocked", &OnboardingState::achievements_unlocked),
                                   def("xp", &OnboardingState::xp),
                                   def("tutorial_steps_done", &OnboardingState::tutorial_steps_done),
                                   def("sandbox_topics_built", &OnboardingState::sandbox_topics_built),
                                   def("guides_read", &OnboardingState::guides_read),
                                   def("last_tip_ts", &OnboardingState::last_tip_ts),
                                   def("wizard_answers", &OnboardingState::wizard_answers))
        .settings_rules();
}

// onboarding.toml in the "quillmoor" folder of the user's configuration folder, creating that
// folder with its parents. Throws AppError Other "could not resolve OS config dir", or Io.
std::filesystem::path onboarding_file_path();

// The state from onboarding.toml; when the file is missing, the defaults, which are saved first
// (under the file's cross-process lock, "onboarding.toml.lock", so that a state another process
// is saving at that moment is read instead of overwritten). Throws AppError: Io (reading, or the
// lock), TomlDe (not TOML, a wrong type, an unknown mode: the records reader's text with line and
// column), or the save's.
OnboardingState load_onboarding_state();

// Writes the whole state as TOML, replacing the file in one step under the file's lock. Throws
// AppError TomlSer (text that is not UTF-8), Io, or the path's error.
void save_onboarding_state(const OnboardingState& state);

// Loads the state (the defaults when the file is missing), runs `change` on it and saves it, all
// under the file's lock, so that a change made by another process in between is never undone and
// fields `change` leaves alone stay as the file held them. Returns the saved state. Throws
// load_onboarding_state's and save_onboarding_state's AppError; `change` may throw to save nothing.
OnboardingState update_onboarding_state(const std::function<void(OnboardingState&)>& change);

}  // namespace qm::advanced
