/*
 * Finds out which providers could be used right now and passes the answers to the choice of the
 * active one. Each probe turns its exceptions into false, so one broken provider cannot stop the
 * others from being reported. An installed override replaces the whole round of probes with fixed
 * answers through one atomic pointer.
 */
#include "features/ai/providers/provider_readiness.hpp"

#include <atomic>
#include <chrono>
#include <exception>
#include <future>

#include "core/platform/http_client.hpp"
#include "core/platform/runtime.hpp"
#include "features/account/account_client.hpp"
#include "features/ai/providers/claude_local.hpp"
#include "features/ai/providers/codex_local.hpp"
#include "features/ai/providers/grok_local.hpp"

namespace qm::ai {
namespace {

// Null means the real probes run. The pointer owns nothing; it refers to the answers held inside
// the guard object that set it.
std::atomic<const ActiveProviderProbes*> g_probes_override{nullptr};

// A probe the pool never ran answers false like any other failed probe.
bool answer_of(std::future<bool>& probe) {
    try {
        return probe.get();
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

bool hosted_service_available() {
    try {
        return account::zorvai_core_status();
    } catch (const std::exception&) {
        return false;
    }
}

bool local_agent_signed_in(ProviderKind kind) {
    try {
        switch (kind) {
            case ProviderKind::codex_local: return codex_local_status_body().authenticated;
            case ProviderKind::claude_local: return claude_local_status_body().authenticated;
            case ProviderKind::grok_local: return grok_local_status_probe().authenticated;
            default: return false;
        }
    } catch (const std::exception&) {
        return false;
    }
}

// A server has to answer with a 2xx status within half a second. When nothing listens on the port
// the send throws, which counts as not detected.
bool lmstudio_detect() {
    try {
        http::Request request;
        request.url = "http://127.0.0.1:1234/v1/models";
        request.connect_timeout = std::chrono::milliseconds(500);
        request.timeout = std::chrono::milliseconds(500);
        request.follow_redirects = false;
        const http::Response response = http::Client().send(request);
        return response.status >= 200 && response.status <= 299;
    } catch (const std::exception&) {
        return false;
    }
}

// Publishes the address of the guard's own copy and remembers the one it replaced, so the guard
// must outlive every probe call that may read it.
ActiveProviderProbesOverride::ActiveProviderProbesOverride(ActiveProviderProbes probes)
    : probes_(probes), previous_(g_probes_override.exchange(&probes_)) {}

// Nested guards must go in reverse order: with A and then B, B puts A's answers back and A puts
// back null. Ending A first would let B restore a pointer to a destroyed object.
ActiveProviderProbesOverride::~ActiveProviderProbesOverride() { g_probes_override.store(previous_); }

ActiveProviderProbes probe_active_provider_candidates() {
    if (const ActiveProviderProbes* fixed = g_probes_override.load()) return *fixed;
    ActiveProviderProbes out;
    // Runs to its end before the agents are started, so the total wait is this check plus the
    // slowest of the three agents, not the sum of all four.
    out.hosted_available = hosted_service_available();
    auto codex = rt::spawn_blocking([] { return local_agent_signed_in(ProviderKind::codex_local); });
    auto claude = rt::spawn_blocking([] { return local_agent_signed_in(ProviderKind::claude_local); });
    auto grok = rt::spawn_blocking([] { return local_agent_signed_in(ProviderKind::grok_local); });
    // The three are already under way, so the order of collecting them does not affect the time
    // taken.
    out.codex_authenticated = answer_of(codex);
    out.claude_authenticated = answer_of(claude);
    out.grok_authenticated = answer_of(grok);
    return out;
}

// Nothing is kept between calls: each one probes again, and can take as long as the probes do.
std::optional<ActiveProviderChoice> resolve_active_provider() {
    return choose_active_provider(probe_active_provider_candidates());
}

}  // namespace qm::ai
