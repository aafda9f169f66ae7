#pragma once
// The connection test of a local agent (Claude, Grok): a fixed two-message request asking for a
// small JSON answer, sent through the engine's completion path with the agent's provider fixed,
// so the test passes the budget, redaction and audit like any other request.
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "core/call/call.hpp"
#include "features/ai/providers/local_agents.hpp"
#include "features/ai/usage_records.hpp"

namespace qm::ai::commands {

struct AgentConnectionTest {
    ai::ProviderKind provider;
    std::string_view label;        // "Claude": named in the sentence the agent is asked to return
    std::string_view feature;      // "claude-local-test"
    std::string_view template_id;  // "claude_local_test_v1"
    // The answer in the reply's text, or the refusal of a blank one.
    std::expected<std::string, std::string> (*extract_answer)(std::string_view text);
};

// Runs the test with `model`: the extracted answer, the model and latency of the response. A
// failed completion or a blank answer throws AppError Other with its text.
ai::LocalCliTestResult run_agent_connection_test(const std::shared_ptr<call::AppHandle>& app,
                                                 const AgentConnectionTest& agent, const std::string& model);

}  // namespace qm::ai::commands
