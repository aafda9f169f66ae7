/*
 * These handlers take a snapshot of shared state and build the JSON from the copy. State guarded
 * by call.state.lock or call.access->lock is read under a shared lock that ends with its inner
 * block, so serialising or hashing never holds up a writer. The repository list is the costly one:
 * it reads the configuration, runs discovery and then computes statuses on several threads.
 */
#include "features/bridge/routes/status_routes.hpp"

#include <unistd.h>

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include "core/call/frame.hpp"
#include "core/config/app_config.hpp"
#include "core/platform/app_version.hpp"
#include "core/platform/digest.hpp"
#include "features/bridge/routes/status_records.hpp"
#include "features/bridge/ui_state_records.hpp"
#include "features/discovery/find_repos.hpp"
#include "git/status.hpp"

namespace qm::bridge {
namespace {

// Accepts ASCII letters and digits only, by explicit ranges, so the result does not depend on the
// locale. Both limits are inclusive: 32 and 128 characters pass, 31 and 129 do not.
bool is_valid_nonce(std::string_view nonce) {
    if (nonce.size() < 32 || nonce.size() > 128) return false;
    for (unsigned char c : nonce)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    return true;
}

// The status of every repository, in order, computed by as many workers as the status limit
// lets run at once; nothing for one that fails.
std::vector<std::optional<git::RepoStatus>> statuses_of(const std::vector<discovery::DiscoveredRepo>& repos) {
    // Sized before any thread starts and never resized, so workers can write different elements
    // without a lock. An element left empty marks a repository whose status failed.
    std::vector<std::optional<git::RepoStatus>> out(repos.size());
    std::atomic<std::size_t> next = 0;
    auto work = [&] {
        // The atomic increment hands each index to exactly one worker, and a worker stops once its
        // number reaches repos.size().
        for (std::size_t i = next++; i < repos.size(); i = next++) {
            try {
                // Taken per repository and released at the end of the try block, so a worker never
                // keeps a permit between two repositories. The catch below is also what stops an
                // exception from leaving a thread, which would end the process.
                call::StatusPermit permit;
                out[i] = git::repo_status_summary(repos[i].path);
            } catch (...) {
                // A damaged repository is left out.
            }
        }
    };
    // The calling thread works too, so one helper fewer than the repositories is enough, up to
    // three: 1 repository gives 0 helpers, 2 give 1, and 10 give 3, four workers in all. The test
    // for more than one keeps 0 - 1 from wrapping to a huge unsigned value.
    const std::size_t helpers = std::min<std::size_t>(3, repos.size() > 1 ? repos.size() - 1 : 0);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < helpers; ++i) threads.emplace_back(work);
    work();
    // The closure refers to this function's locals, so every helper must finish before they go out
    // of scope.
    for (auto& t : threads) t.join();
    return out;
}

}  // namespace

BridgeReply health_route(RouteCall&) {
    return record_reply(McpBridgeInfo{.app_version = std::string(app_version()), .pid = static_cast<std::uint32_t>(::getpid())});
}

// The label comes first in the message, so the token never signs a bare nonce chosen by the
// client.
std::string identity_proof(std::string_view read_token, std::string_view nonce) {
    std::string message(kIdentityProofLabel);
    message += nonce;
    return digest::lower_hex(digest::hmac_sha256(read_token, message));
}

BridgeReply identity_route(RouteCall& call, IdentityQuery& query) {
    if (!is_valid_nonce(query.nonce)) return mcp_text_error_reply("the nonce must be 32 to 128 letters or digits");
    std::shared_ptr<const std::string> token;
    {
        std::shared_lock lock(call.access->lock);
        // Copying the shared_ptr keeps this token string alive after the lock is released, even if
        // another is put in its place meanwhile.
        token = call.access->read_token;
    }
    return BridgeReply{200, nlohmann::json{{"proof", identity_proof(*token, query.nonce)}}};
}

BridgeReply state_route(RouteCall& call) {
    McpUiState ui;
    {
        std::shared_lock lock(call.state.lock);
        ui = call.state.ui_state;
    }
    return record_reply(ui);
}

BridgeReply log_route(RouteCall& call) {
    std::vector<LogEntry> newest;
    {
        std::shared_lock lock(call.state.lock);
        // Clamped so the end iterator stays within the log: 250 entries give 100, 7 give 7.
        const std::size_t n = std::min(call.state.op_log.size(), kLogRouteEntries);
        newest.assign(call.state.op_log.begin(), call.state.op_log.begin() + static_cast<std::ptrdiff_t>(n));
    }
    return record_reply(newest);
}

BridgeReply repos_route(RouteCall&) {
    state::AppConfig config;
    try {
        config = state::read_config_file();
    } catch (...) {
        return mcp_internal_error_reply(std::string_view("config load failed"));
    }
    const auto repos = discovery::find_repos(config.roots, config.extra_paths, config.max_depth);
    McpRepoList list;
    for (auto& status : statuses_of(repos))
        if (status) list.repos.push_back(std::move(*status));
    return BridgeReply{200, record_value(list)};
}

BridgeReply audit_recent_route(RouteCall& call) {
    std::vector<McpAuditEntry> entries;
    {
        std::shared_lock lock(call.state.lock);
        entries.assign(call.state.audit_ring.begin(), call.state.audit_ring.end());
    }
    const std::size_t count = entries.size();
    return BridgeReply{200, nlohmann::json{{"count", count},
                                           {"entries", record_value(entries)},
                                           {"ok", true}}};
}

}  // namespace qm::bridge
