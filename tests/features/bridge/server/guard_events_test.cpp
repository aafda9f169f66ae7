// Refusals of the guard reach the security-event spool with the contract's event, severity,
// family and reason codes. Its own binary: bursts of equal refusals are folded for a minute
// process-wide, so no other test may have refused before.
#include <gtest/gtest.h>

#include <thread>

#include "features/bridge/capabilities.hpp"
#include "features/bridge/server/guard.hpp"
#include "features/telemetry/spool.hpp"
#include "temp_env.hpp"

namespace qm::bridge {
namespace {
using namespace std::chrono_literals;

TEST(GuardEvents, BrowserAndCapabilityRefusalsAreSpooledOnceEach) {
    test::TempEnv env;
    auto access = new_mcp_access_state();
    McpGuard guard{access, std::make_shared<McpStateInner>(), 28765};
    const NextLayer never = [](const BridgeRequest&) -> BridgeHttpReply { throw std::logic_error("let through"); };
    auto request = [](std::vector<std::pair<std::string, std::string>> headers) {
        BridgeRequest r;
        r.method = "GET";
        r.path = "/repos";
        r.headers = std::move(headers);
        return r;
    };
    EXPECT_EQ(guard(request({{"Host", "127.0.0.1:28765"}, {"Origin", "https://page.example"}}), never).status, 403);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(guard(request({{"Host", "127.0.0.1:28765"}, {"Authorization", "Bearer wrong"}}), never).status, 401);

    // Recorded on tasks of their own; each then tries one delivery, which has no device to use.
    std::vector<telemetry::SpoolEntry> events;
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < until) {
        telemetry::SpoolState s = telemetry::read_security_event_spool(telemetry::security_event_spool_paths());
        events = s.events;
        if (events.size() >= 2 && s.last_error) break;
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_EQ(events.size(), 2u) << "the repeated refusal is folded into the first";
    std::vector<std::string> reasons;
    for (const auto& e : events) {
        EXPECT_EQ(e.payload.event, "app_integrity_failed");
        EXPECT_EQ(e.payload.severity, "critical");
        EXPECT_EQ(e.payload.endpoint_family, "mcp_loopback");
        EXPECT_EQ(e.payload.occurred_at.size(), 20u) << e.payload.occurred_at;
        EXPECT_TRUE(e.payload.occurred_at.ends_with("Z")) << e.payload.occurred_at;
        reasons.push_back(e.payload.reason_code);
    }
    std::sort(reasons.begin(), reasons.end());
    EXPECT_EQ(reasons, (std::vector<std::string>{"hostile_origin", "mcp_capability_rejected"}));
}

}  // namespace
}  // namespace qm::bridge
