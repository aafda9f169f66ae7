#include "app/startup.hpp"

#include <functional>

#include "app/command_entries.hpp"
#include "features/advanced/onboarding.hpp"
#include "features/ai/foundation.hpp"
#include "features/analytics/store.hpp"
#include "features/insights/cache_records.hpp"
#include "features/automation/smart/support.hpp"
#include "features/automation/store.hpp"
#include "features/automation/workflow/run.hpp"
#include "core/error/app_error.hpp"
#include "features/account/status.hpp"
#include "features/addons/host/host.hpp"
#include "features/bridge/state.hpp"
#include "features/forge/multiforge.hpp"
#include "features/ide/trust.hpp"
#include "core/platform/log.hpp"
#include "core/platform/panic.hpp"
#include "core/platform/process.hpp"
#include "features/security/audit.hpp"
#include "features/staff_console/session_vault.hpp"
#include "core/config/idle_lock.hpp"
#include "core/config/paths.hpp"
#include "features/security/idle_lock.hpp"
#include "features/offline/offline_gate.hpp"
#include "git/runner.hpp"

namespace qm::app {
namespace {

spdlog::logger& lg() { return log::logger("quillmoor_lib::app"); }

// A failed step is reported once and start-up goes on; nothing is retried or undone.
void run_step(const char* warning, const std::function<void()>& step) {
    try {
        step();
    } catch (const AppError& e) {
        lg().warn("{}", fmt::format(fmt::runtime(warning), e.text()));
    }
}

// The foundation modules each feature's commands reach (bits in the order of kModule below).
struct FoundationNeeds {
    std::string_view feature;
    unsigned modules;
};
constexpr FoundationNeeds kFoundationNeeds[] = {
#include "foundation_needs.inc"
};
enum Module : unsigned {
    kAi = 1,
    kAdvanced = 2,
    kAnalytics = 4,
    kInsights = 8,
    kAutomation = 16,
    kSecurity = 32,
    kForge = 64,
    kAddonsHost = 128,
};
constexpr unsigned kEveryModule = 255;

unsigned modules_reached(std::optional<std::string_view> command) {
    if (!command) return kEveryModule;
    const std::optional<std::size_t> at = find_command(*command);
    if (!at) return 0;
    const std::string_view feature = entries::feature_of(*at);
    for (const FoundationNeeds& needs : kFoundationNeeds) {
        if (needs.feature == feature) return needs.modules;
    }
    return kEveryModule;  // a feature the table does not know: everything, to be safe
}

automation::smart::WorkflowRunOutcome run_trigger_workflow(const std::shared_ptr<call::AppHandle>& app,
                                              const std::string& workflow_id, const std::string& yaml,
                                              const std::string& label, const nlohmann::json& variables) {
    automation::WorkflowVars vars;
    for (const auto& [key, value] : variables.items()) vars[key] = value;
    const automation::WorkflowRunResult run = automation::run_workflow_yaml(app, workflow_id, yaml, label, vars);
    return {run.success, run.error};
}

}  // namespace

void start_core(call::ManagedState& managed, std::optional<std::string_view> only_for) {
    const unsigned reached = modules_reached(only_for);
    // Before any store is read: the temporary files of saves a crash cut short are only clutter.
    if (!only_for) state::sweep_interrupted_saves();
    // The vault sits below the security feature; its idle minutes come from the policy set.
    config::set_idle_lock_source(&security::idle_lock_minutes);
    // Pull, push and fetch are queued while offline mode is on; the queue is a feature above git/.
    git::set_offline_gate(&offline::queue_if_offline);
    // A repository the user trusts keeps its own folders on its children's PATH (its hooks find
    // their tools); the trust store is a feature above the process runner.
    process::set_trusted_folder_check(&ide::repo_trusted_by_user);
    // The smart rules' triggers run their workflows through the workflow engine.
    automation::smart::set_workflow_runner(&run_trigger_workflow);
    // The staff console's session goes with the account credential; the console sits above it.
    account::set_native_admin_session_clearer(&staff_console::clear_native_admin_session);
    auto inner = std::make_shared<bridge::McpStateInner>();
    auto access = bridge::new_mcp_access_state();

    // The host takes its folder's lock and reads its registry: a command that cannot reach it
    // leaves both to the window.
    std::shared_ptr<addons::ExtensionHost> host;
    if (reached & kAddonsHost) {
        try {
            host = addons::init_extension_host();
        } catch (const AppError& e) {
            panic::panic("extension host initialization failed: " + e.text());
        }
    }

    if (reached & kAi) run_step("ai foundation init failed: {}", ai::init_ai_foundation);
    if (!only_for) run_step("sync foundation init failed: {}", [] { state::sync_state_dir(); });
    if (reached & kAdvanced) run_step("onboarding init failed: {}", [] { advanced::load_onboarding_state(); });
    if (reached & (kAnalytics | kInsights)) {
        const bool lives_on = !only_for;
        run_step("analytics init failed: {}",
                 [lives_on] { analytics::init_analytics(&insights::load_insights_cache, lives_on); });
    }
    if (reached & kAutomation) run_step("automation init failed: {}", automation::init_automation);
    if (reached & kSecurity) run_step("security init failed: {}", security::init_security);
    if (reached & kForge) forge::init_multiforge();

    managed.manage(inner);
    managed.manage(access);
    if (host) managed.manage(host);
}

}  // namespace qm::app
