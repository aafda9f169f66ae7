#pragma once
// The setup wizard's answers and the experience mode, over the onboarding state (onboarding.toml).
#include <optional>
#include <string>

#include "core/records/fields.hpp"
#include "features/advanced/onboarding.hpp"
#include "features/advanced/wizard_request_records.hpp"

namespace qm::advanced {

struct ExperienceModeState {
    ExperienceMode mode = ExperienceMode::Default;
    bool beginner = false;
    bool pro = false;
};

constexpr auto record_fields(const ExperienceModeState*) {
    using namespace records;
    using R = ExperienceModeState;
    return record<R>("ExperienceModeState", req("mode", &R::mode), req("beginner", &R::beginner),
                     req("pro", &R::pro));
}

// "beginner", "pro", "default", and "normal" for "default" (exact words). Throw AppError Invalid
// "unknown mode `{}` (expected beginner|pro|default)", or for the wizard (where no mode means
// "default") "unknown wizard mode `{}`".
ExperienceMode parse_experience_mode(const std::string& word);
ExperienceMode parse_wizard_mode(const std::optional<std::string>& word);

// The mode the two flags give: beginner over pro over default.
ExperienceMode current_experience_mode(const OnboardingState& state);

// Records the answers and completes the wizard (configuring nothing else); the whole state saved.
OnboardingState onboarding_wizard_submit(const WizardSubmitRequest& req);
// The stored answers (all defaults before the wizard was ever submitted).
WizardAnswers onboarding_wizard_get();
// Sets the two flags; the wizard's own record stays as it was.
ExperienceModeState experience_mode_set(const std::string& mode);
std::string skill_mode_current();

}  // namespace qm::advanced
