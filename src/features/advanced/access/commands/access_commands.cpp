#include "features/advanced/access/commands/access_commands.hpp"

#include "core/call/answer_job.hpp"
#include "core/call/args.hpp"
#include "features/advanced/access/account_profiles.hpp"
#include "features/advanced/access/custom_themes.hpp"
#include "features/advanced/access/display_prefs.hpp"
#include "features/advanced/access/experience_mode.hpp"

namespace qm::advanced::commands {
namespace {

template <class F>
ipc::Answer with_enabled(ipc::Call& call, F set) {
    bool enabled = ipc::Args(call).req<bool>("enabled");
    return qm::commands::answer_job([enabled, set] { return set(enabled); });
}

template <class F>
ipc::Answer with_word(ipc::Call& call, const char* key, F set) {
    auto word = ipc::Args(call).req<std::string>(key);
    return qm::commands::answer_job([word, set] { return set(word); });
}

}  // namespace

ipc::Answer a11y_get_prefs(ipc::Call&) { return qm::commands::answer_job([] { return advanced::a11y_get_prefs(); }); }

ipc::Answer a11y_set_reduced_motion(ipc::Call& call) {
    return with_word(call, "mode", advanced::a11y_set_reduced_motion);
}

ipc::Answer a11y_set_default_politeness(ipc::Call& call) {
    return with_word(call, "politeness", advanced::a11y_set_default_politeness);
}

ipc::Answer a11y_set_announcer_enabled(ipc::Call& call) {
    return with_enabled(call, advanced::a11y_set_announcer_enabled);
}

ipc::Answer a11y_set_focus_ring_always_visible(ipc::Call& call) {
    return with_enabled(call, advanced::a11y_set_focus_ring_always_visible);
}

ipc::Answer a11y_set_high_visibility_focus(ipc::Call& call) {
    return with_enabled(call, advanced::a11y_set_high_visibility_focus);
}

ipc::Answer a11y_reset_to_defaults(ipc::Call&) {
    return qm::commands::answer_job([] { return advanced::a11y_reset_to_defaults(); });
}

ipc::Answer a11y_prefs_get(ipc::Call&) {
    return qm::commands::answer_job([] { return advanced::a11y_feedback_prefs_load(); });
}

ipc::Answer rtl_set(ipc::Call& call) { return with_enabled(call, advanced::rtl_set); }

ipc::Answer sound_effects_set(ipc::Call& call) { return with_enabled(call, advanced::sound_effects_set); }

ipc::Answer account_profile_list(ipc::Call&) {
    return qm::commands::answer_job([] { return advanced::account_profile_list(); });
}

ipc::Answer account_profile_set(ipc::Call& call) {
    auto profile = ipc::Args(call).req<AccountProfile>("profile");
    return qm::commands::answer_job([profile] { return advanced::account_profile_set(profile); });
}

ipc::Answer account_profile_remove(ipc::Call& call) {
    auto id = ipc::Args(call).req<std::string>("accountId");
    return qm::commands::answer_job([id] { advanced::account_profile_remove(id); });
}

ipc::Answer custom_theme_list(ipc::Call&) {
    return qm::commands::answer_job([] { return advanced::custom_theme_list(); });
}

ipc::Answer custom_theme_save(ipc::Call& call) {
    auto theme = ipc::Args(call).req<CustomTheme>("theme");
    return qm::commands::answer_job([theme] { return advanced::custom_theme_save(theme); });
}

ipc::Answer custom_theme_remove(ipc::Call& call) {
    auto id = ipc::Args(call).req<std::string>("id");
    return qm::commands::answer_job([id] { advanced::custom_theme_remove(id); });
}

ipc::Answer custom_theme_set_active(ipc::Call& call) {
    auto id = ipc::Args(call).opt<std::string>("id");
    return qm::commands::answer_job([id] { return advanced::custom_theme_set_active(id); });
}

ipc::Answer custom_theme_preview(ipc::Call& call) {
    auto theme = ipc::Args(call).req<CustomTheme>("theme");
    return qm::commands::answer_job([theme] { return advanced::custom_theme_preview(theme); });
}

ipc::Answer custom_theme_export_json(ipc::Call&) {
    return qm::commands::answer_job([] { return advanced::custom_theme_export_json(); });
}

ipc::Answer custom_theme_import_json(ipc::Call& call) {
    ipc::Args args(call);
    auto json = args.req<std::string>("json");
    bool merge = args.req<bool>("merge");
    return qm::commands::answer_job([json, merge] { return advanced::custom_theme_import_json(json, merge); });
}

ipc::Answer onboarding_wizard_get(ipc::Call&) {
    return qm::commands::answer_job([] { return advanced::onboarding_wizard_get(); });
}

ipc::Answer onboarding_wizard_submit(ipc::Call& call) {
    auto req = ipc::Args(call).req<WizardSubmitRequest>("req");
    return qm::commands::answer_job([req] { return advanced::onboarding_wizard_submit(req); });
}

ipc::Answer experience_mode_set(ipc::Call& call) { return with_word(call, "mode", advanced::experience_mode_set); }

ipc::Answer skill_mode_current(ipc::Call&) {
    return qm::commands::answer_job([] { return advanced::skill_mode_current(); });
}

}  // namespace qm::advanced::commands
