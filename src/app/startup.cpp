#include "app/startup.hpp"

#include <functional>

#include "advanced/onboarding.hpp"
#include "ai/foundation.hpp"
#include "analytics/store.hpp"
#include "automation/store.hpp"
#include "error/app_error.hpp"
#include "extensions/host.hpp"
#include "mcp_bridge/state.hpp"
#include "multiforge/init.hpp"
#include "platform/log.hpp"
#include "platform/panic.hpp"
#include "security/audit.hpp"
#include "state/paths.hpp"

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

}  // namespace

void start_core(ipc::ManagedState& managed) {
    auto inner = std::make_shared<mcp_bridge::McpStateInner>();
    auto access = mcp_bridge::new_mcp_access_state();

    std::shared_ptr<extensions::ExtensionHost> host;
    try {
        host = extensions::init_extension_host();
    } catch (const AppError& e) {
        panic::panic("extension host initialization failed: " + e.text());
    }

    run_step("ai foundation init failed: {}", ai::init_ai_foundation);
    run_step("sync foundation init failed: {}", [] { state::sync_state_dir(); });
    run_step("onboarding init failed: {}", [] { advanced::load_onboarding_state(); });
    run_step("analytics init failed: {}", analytics::init_analytics);
    run_step("automation init failed: {}", automation::init_automation);
    run_step("security init failed: {}", security::init_security);
    multiforge::init_multiforge();

    managed.manage(inner);
    managed.manage(access);
    managed.manage(host);
}

}  // namespace qm::app
