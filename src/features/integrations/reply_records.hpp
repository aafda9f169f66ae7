#pragma once
// What the Slack commands answer and the state a deploy-status integration reports for one
// deployment. Replies only, never stored; every key is written every time, an absent text as
// null. Neither record carries the webhook or bot token: the status says only whether one is
// configured.
#include <optional>
#include <string>

#include "core/records/fields.hpp"

namespace qm::integrations {

struct SlackStatus {
    bool webhook_configured = false;
    bool bot_configured = false;

    bool operator==(const SlackStatus&) const = default;
};

constexpr auto record_fields(const SlackStatus*) {
    using namespace records;
    return record<SlackStatus>("SlackStatus",
                               req("webhook_configured", &SlackStatus::webhook_configured),
                               req("bot_configured", &SlackStatus::bot_configured));
}

struct SlackSendResult {
    bool ok = false;
    std::optional<std::string> channel;
    std::optional<std::string> ts;  // Slack's message time stamp, its id within the channel
    std::optional<std::string> error;

    bool operator==(const SlackSendResult&) const = default;
};

constexpr auto record_fields(const SlackSendResult*) {
    using namespace records;
    return record<SlackSendResult>("SlackSendResult",
                                   req("ok", &SlackSendResult::ok),
                                   opt("channel", &SlackSendResult::channel),
                                   opt("ts", &SlackSendResult::ts),
                                   opt("error", &SlackSendResult::error));
}

// "canceled" with one l, as the deploy services spell it.
enum class DeploymentState { queued, building, ready, error, canceled, unknown };

constexpr auto keyword_spellings(const DeploymentState*) {
    using S = DeploymentState;
    return records::keyword<S>("DeploymentState", {
                                                      {S::queued, "queued"},
                                                      {S::building, "building"},
                                                      {S::ready, "ready"},
                                                      {S::error, "error"},
                                                      {S::canceled, "canceled"},
                                                      {S::unknown, "unknown"},
                                                  });
}

}  // namespace qm::integrations
