#pragma once
// The metered-network and battery deferral policies: keeping them, and deciding from them and the
// caller's hints whether a sync may run now.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/records/fields.hpp"
#include "features/backup/mirroring_records.hpp"
#include "features/backup/snapshot_request_records.hpp"

namespace qm::backup {

struct PowerEvaluation {
    NetworkPolicy network;
    BatteryPolicy battery;
    bool sync_allowed = true;
    std::string reason;  // "ok", "metered network (...)" or "on battery at N% (min M%)"

    bool operator==(const PowerEvaluation&) const = default;
};

constexpr auto record_fields(const PowerEvaluation*) {
    using namespace records;
    using R = PowerEvaluation;
    return record<R>("PowerEvaluation",
                     req("network", &R::network),
                     req("battery", &R::battery),
                     req("sync_allowed", &R::sync_allowed),
                     req("reason", &R::reason));
}

// An override counts while it is active and has no end or an end later than `now_ms`; one that
// has run out stays stored but no longer counts.
bool override_in_force(bool active, const std::optional<std::int64_t>& until_ms, std::int64_t now_ms);

// True when the two names have the same bytes, ASCII letters compared without case.
bool ssid_equal(std::string_view a, std::string_view b);

// The network rule first (a metered network ends the decision), then the battery rule; both
// policies are carried back unchanged.
PowerEvaluation evaluate_power(const NetworkPolicy& network, const BatteryPolicy& battery, const PowerHints& hints,
                               std::int64_t now_ms);

// Store operations: replace one policy whole (nothing is normalised) and answer it as stored.
NetworkPolicy set_network_policy(const NetworkPolicy& policy);
BatteryPolicy set_battery_policy(const BatteryPolicy& policy);

// evaluate_power over the stored policies at the current time.
PowerEvaluation power_eval_now(const PowerHints& hints);

}  // namespace qm::backup
