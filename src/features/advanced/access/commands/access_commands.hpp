#pragma once
// The accessibility preferences, the display switches, the setup wizard and the experience mode.
#include "core/call/wrapper.hpp"

namespace qm::advanced::commands {

// A11yPrefs.
call::Answer a11y_get_prefs(call::Call& call);
// `mode` ("auto", "on", "off"); A11yPrefs after the change.
call::Answer a11y_set_reduced_motion(call::Call& call);
// `politeness` ("polite", "assertive"); A11yPrefs after the change.
call::Answer a11y_set_default_politeness(call::Call& call);
// `enabled`; A11yPrefs after the change.
call::Answer a11y_set_announcer_enabled(call::Call& call);
call::Answer a11y_set_focus_ring_always_visible(call::Call& call);
call::Answer a11y_set_high_visibility_focus(call::Call& call);
// The whole A11yState after the reset.
call::Answer a11y_reset_to_defaults(call::Call& call);
// A11yFeedbackPrefs.
call::Answer a11y_prefs_get(call::Call& call);
// `enabled`; A11yFeedbackPrefs after the change.
call::Answer rtl_set(call::Call& call);
call::Answer sound_effects_set(call::Call& call);

// AccountProfileStore.
call::Answer account_profile_list(call::Call& call);
// `profile` (AccountProfile); the profile as stored.
call::Answer account_profile_set(call::Call& call);
// `accountId`; null.
call::Answer account_profile_remove(call::Call& call);

// CustomThemeStore.
call::Answer custom_theme_list(call::Call& call);
// `theme` (CustomTheme); the theme as saved.
call::Answer custom_theme_save(call::Call& call);
// `id`; null.
call::Answer custom_theme_remove(call::Call& call);
// `id` (or null); CustomThemeStore.
call::Answer custom_theme_set_active(call::Call& call);
// `theme`; the style sheet text.
call::Answer custom_theme_preview(call::Call& call);
// The store as indented JSON text.
call::Answer custom_theme_export_json(call::Call& call);
// `json`, `merge`; CustomThemeStore after the import.
call::Answer custom_theme_import_json(call::Call& call);

// WizardAnswers as stored.
call::Answer onboarding_wizard_get(call::Call& call);
// `req` (WizardSubmitRequest); the whole OnboardingState after saving.
call::Answer onboarding_wizard_submit(call::Call& call);
// `mode`; ExperienceModeState.
call::Answer experience_mode_set(call::Call& call);
// "beginner", "pro" or "default".
call::Answer skill_mode_current(call::Call& call);

}  // namespace qm::advanced::commands
