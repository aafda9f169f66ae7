/*
 * Translates between mode words, the `ExperienceMode` value and the two flags stored in the
 * onboarding state. Both writers parse their word before they update the state, then set the flags
 * through `set_flags`. Readers derive the mode from the flags, not from the wizard's answers.
 */
#include "features/advanced/access/experience_mode.hpp"

#include "core/error/app_error.hpp"

namespace qm::advanced {
namespace {

// Returns nothing for an unknown word, so that each parser can throw its own message.
std::optional<ExperienceMode> mode_of(const std::string& word) {
    if (word == "beginner") return ExperienceMode::Beginner;
    if (word == "pro") return ExperienceMode::Pro;
    if (word == "default" || word == "normal") return ExperienceMode::Default;
    return std::nullopt;
}

// Writes both flags each time, so at most one is true afterwards; Default clears both.
void set_flags(OnboardingState& state, ExperienceMode mode) {
    state.beginner_mode = mode == ExperienceMode::Beginner;
    state.pro_mode = mode == ExperienceMode::Pro;
}

}  // namespace

ExperienceMode parse_experience_mode(const std::string& word) {
    if (auto mode = mode_of(word)) return *mode;
    throw AppError::invalid("unknown mode `" + word + "` (expected beginner|pro|default)");
}

ExperienceMode parse_wizard_mode(const std::optional<std::string>& word) {
    if (!word) return ExperienceMode::Default;
    if (auto mode = mode_of(*word)) return *mode;
    throw AppError::invalid("unknown wizard mode `" + *word + "`");
}

ExperienceMode current_experience_mode(const OnboardingState& state) {
    // The order decides only for a stored state with both flags true, which then reads as
    // Beginner.
    if (state.beginner_mode) return ExperienceMode::Beginner;
    if (state.pro_mode) return ExperienceMode::Pro;
    return ExperienceMode::Default;
}

OnboardingState onboarding_wizard_submit(const WizardSubmitRequest& req) {
    // Checked before the file is touched: a refused mode leaves it byte for byte as it was.
    ExperienceMode mode = parse_wizard_mode(req.mode);
    return update_onboarding_state([&](OnboardingState& state) {
        // Replaces the earlier answers as a whole. The values are positional, so their order must
        // follow the fields of `WizardAnswers`.
        state.wizard_answers = WizardAnswers{req.roots, req.identity_name, req.identity_email,
                                             req.providers, req.enable_ai, mode};
        state.wizard_complete = true;
        set_flags(state, mode);
    });
}

WizardAnswers onboarding_wizard_get() { return load_onboarding_state().wizard_answers; }

ExperienceModeState experience_mode_set(const std::string& word) {
    ExperienceMode mode = parse_experience_mode(word);
    // After a wizard run with "pro", setting "beginner" here makes `skill_mode_current` return
    // "beginner", while the stored answers still say Pro.
    OnboardingState state = update_onboarding_state([&](OnboardingState& s) { set_flags(s, mode); });
    return {mode, state.beginner_mode, state.pro_mode};
}

std::string skill_mode_current() {
    switch (current_experience_mode(load_onboarding_state())) {
        case ExperienceMode::Beginner: return "beginner";
        case ExperienceMode::Pro: return "pro";
        case ExperienceMode::Default: break;
    }
    // "normal" is accepted as input only; it comes back as "default".
    return "default";
}

}  // namespace qm::advanced
